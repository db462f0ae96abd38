/*
 * Turns untrusted message text into a JSON object and reads fields from it without throwing on a
 * wrong shape. Size and depth are checked before the parser runs, and the accessors answer null,
 * empty or nullopt for mismatched types, so lookups can be chained.
 */
#include "server/signal/RoomdMessageReader.h"

#include <json/reader.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Nesting depth outside strings; jsoncpp's own limit throws, so refuse deep texts up front.
bool depthWithin(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    // Brackets inside strings do not nest, and an escaped quote must not end the string.
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      // With limit 2, "[[[" fails at the third bracket.
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<Json::Value> RoomdMessageReader::parseObject(const std::string& text) {
  if (text.empty() || text.size() > kMaxMessageBytes || !depthWithin(text, kMaxDepth)) return std::nullopt;
  Json::CharReaderBuilder builder;
  // Set above kMaxDepth so that depthWithin refuses first; the catch below covers a parser throw.
  builder["stackLimit"] = kMaxDepth + 8;
  builder["rejectDupKeys"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!value.isObject()) return std::nullopt;
  return value;
}

// The result refers into value, or to a shared static null, so value must outlive it.
const Json::Value& RoomdMessageReader::member(const Json::Value& value, const char* key) {
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* found = value.find(key, key + std::strlen(key));
  return found ? *found : kNull;
}

std::string RoomdMessageReader::text(const Json::Value& value) {
  return value.isString() ? value.asString() : std::string();
}

// Whole doubles count: 3.0 gives 3, 2.5 gives nullopt.
std::optional<int64_t> RoomdMessageReader::number(const Json::Value& value) {
  if (value.isInt64()) return value.asInt64();
  if (value.isUInt64()) return std::nullopt;  // above the signed range
  if (value.isDouble()) {
    double d = value.asDouble();
    // The range test guards the cast, which is undefined for doubles beyond int64_t.
    if (std::isfinite(d) && d == std::floor(d) && d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}
