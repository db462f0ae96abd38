/*
 * Wraps signalling texts in a JSON envelope for the KCP carrier and unwraps them. A text is XORed
 * with one of ten shared keys and Base64-encoded on the way out; decoding takes the key index from
 * the message and runs the steps backwards. Lines read from a key file still have to pass make,
 * since the constructor is private, so both directions can rely on ten non-empty keys.
 */
#include "server/net/RoomdKcpEnvelope.h"

#include <cstring>
#include <fstream>

#include "cindra_core/source/kcp/json_scan.h"
#include "cindra_core/source/mg/mg_base64.h"

namespace {

// XOR undoes itself, so the same call masks and unmasks. The key repeats over the text: with a
// 3-character key, byte 4 meets key[1]. An empty key would divide by zero, which make rules out.
void mask(std::string& bytes, const std::string& key) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
}

// A member read as a decimal integer of at most 9 digits; missing counts as 0.
bool readSmallInt(const char* message, size_t size, const char* name, int* out) {
  const char* value;
  size_t length;
  int kind;
  *out = 0;
  if (json_find(message, size, name, std::strlen(name), &value, &length, &kind) != JSON_SCAN_OK) return true;
  // Nine digits keep n at 999999999 or below, inside a 32-bit int. A quoted "3" counts like a bare
  // 3; a sign or a decimal point is refused.
  if ((kind != JSON_KIND_NUMBER && kind != JSON_KIND_STRING) || length == 0 || length > 9) return false;
  int n = 0;
  for (size_t i = 0; i < length; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    n = n * 10 + (value[i] - '0');
  }
  *out = n;
  return true;
}

}  // namespace

std::optional<RoomdKcpEnvelope> RoomdKcpEnvelope::make(std::vector<std::string> keys) {
  if (keys.size() != kKeyCount) return std::nullopt;
  for (const auto& key : keys) {
    if (key.empty() || key.size() > kKeyMaxLength || key.find('\0') != std::string::npos) return std::nullopt;
  }
  return RoomdKcpEnvelope(std::move(keys));
}

std::optional<std::vector<std::string>> RoomdKcpEnvelope::readKeyFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    keys.push_back(line);
  }
  return keys;
}

std::string RoomdKcpEnvelope::encode(const std::string& text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string requestId;
  for (int i = 0; i < 6; ++i) requestId += kAlphabet[rng_() % 62];
  size_t index = rng_() % kKeyCount;
  std::string masked = text;
  mask(masked, keys_[index]);
  std::string data = mg_base64_encode(reinterpret_cast<const unsigned char*>(masked.data()), masked.size());
  // Nothing here needs JSON escaping: the id is alphanumeric and Base64 has no quotes or
  // backslashes.
  return "{\"reqId\":\"" + requestId + "\",\"msgType\":\"mrtc_msg\",\"data\":\"" + data +
         "\",\"encry\":\"xor\",\"eKeyVer\":0,\"eKeyIdx\":" + std::to_string(index) + "}";
}

std::optional<std::string> RoomdKcpEnvelope::decode(const char* message, size_t size) const {
  if (json_validate(message, size) != JSON_SCAN_OK) return std::nullopt;
  const char* data;
  size_t length;
  int kind;
  if (json_find(message, size, "data", 4, &data, &length, &kind) != JSON_SCAN_OK || kind != JSON_KIND_STRING)
    return std::nullopt;
  int version, index;
  // Absent members read as 0, so an envelope without them means version 0 and the first key.
  if (!readSmallInt(message, size, "eKeyVer", &version) || !readSmallInt(message, size, "eKeyIdx", &index) ||
      version != 0 || index < 0 || static_cast<size_t>(index) >= kKeyCount)
    return std::nullopt;
  auto decoded = mg_base64_decode(data, length);
  if (!decoded) return std::nullopt;
  mask(*decoded, keys_[static_cast<size_t>(index)]);
  return decoded;
}
