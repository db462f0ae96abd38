/*
 * Reads and writes the protocol's JSON without making callers check each member. json_member
 * returns null for anything it can't find and the converters accept null, so lookups can be
 * chained and end in a default value.
 */
#include "cindra_core/source/datachannel_handler/rtc_datachannel_json.h"

#include <cmath>
#include <limits>
#include <memory>

namespace rtc_datachannel_handler {

// The object check must come first, because JsonCpp's find rejects values such as arrays and
// strings.
const Json::Value* json_member(const Json::Value* v, const char* name) {
  if (!v || !v->isObject()) return nullptr;
  return v->find(name, name + std::char_traits<char>::length(name));
}

// Booleans become words, but numbers are not converted: 5 reads as "".
std::string json_text(const Json::Value* v) {
  if (!v) return std::string();
  if (v->isString()) return v->asString();
  if (v->isBool()) return v->asBool() ? "true" : "false";
  return std::string();
}

uint64_t json_u64(const Json::Value* v) {
  if (!v) return 0;
  if (v->isBool()) return v->asBool() ? 1 : 0;
  if (v->isUInt64()) return v->asUInt64();
  if (v->isDouble()) {
    double d = std::trunc(v->asDouble());
    // The upper bound is 2^64 and exclusive, since a double can't hold 2^64 - 1 exactly. 3.9 gives
    // 3, -0.5 truncates to zero and gives 0, and -1 falls through to 0.
    if (d >= 0 && d < 18446744073709551616.0) return static_cast<uint64_t>(d);
  }
  // Negative, out of range, text, list or object: not convertible, read as 0.
  return 0;
}

int32_t json_s32(const Json::Value* v) {
  if (!v) return 0;
  if (v->isBool()) return v->asBool() ? 1 : 0;
  if (v->isInt()) return v->asInt();
  if (v->isDouble()) {
    double d = std::trunc(v->asDouble());
    // Both limits are exact as doubles, so they can be inclusive: 2147483647.5 truncates to the
    // maximum and is accepted, 2147483648 reads as 0.
    if (d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(d);
    }
  }
  return 0;
}

bool json_bool(const Json::Value* v) {
  if (!v || v->isNull()) return false;
  if (v->isBool()) return v->asBool();
  if (v->isNumeric()) return v->asDouble() != 0;
  // Any non-empty text counts as true, even "false" or "0".
  if (v->isString()) return !v->asString().empty();
  return false;
}

const Json::Value* json_list(const Json::Value* v) { return v && v->isArray() ? v : nullptr; }

std::optional<Json::Value> json_parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return std::nullopt;
  } catch (const std::exception&) {
    // Nesting past the reader's depth limit is reported by an exception.
    return std::nullopt;
  }
  // The text null parses successfully: the optional then holds a null value, which differs from
  // nullopt.
  return root;
}

std::string json_write(const Json::Value& v) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, v) + "\n";
}

const char* stream_type_name(int32_t type) {
  if (type == 0) return "audio";
  if (type == 1) return "video";
  return "";
}

// Not an exact inverse of stream_type_name: type 2 is written as "" and would be read back as 1.
int32_t stream_type_of(const std::string& name) { return name == "audio" ? 0 : 1; }

}  // namespace rtc_datachannel_handler
