#include "cindra_core/source/kcp/skcp_envelope.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cindra_core/depends/kcp/skcp.h"
#include "cindra_core/source/kcp/json_scan.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/mg/mg_base64.h"

namespace {

std::mutex g_keys_mutex;
std::vector<std::string> g_keys;

constexpr char kReqIdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string Key(int index) {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  if (g_keys.size() != kSkcpKeyCount || index < 0 || index >= kSkcpKeyCount) return {};
  return g_keys[index];
}

void Mask(std::string& bytes, const std::string& key) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
}

// A member read as a decimal integer of at most 9 digits; missing counts as 0.
bool ReadSmallInt(const char* msg, size_t len, const char* name, int* out) {
  const char* v;
  size_t vlen;
  int kind;
  *out = 0;
  if (json_find(msg, len, name, std::strlen(name), &v, &vlen, &kind) != JSON_SCAN_OK) return true;
  if ((kind != JSON_KIND_NUMBER && kind != JSON_KIND_STRING) || vlen == 0 || vlen > 9) return false;
  int n = 0;
  for (size_t i = 0; i < vlen; ++i) {
    if (v[i] < '0' || v[i] > '9') return false;
    n = n * 10 + (v[i] - '0');
  }
  *out = n;
  return true;
}

}  // namespace

bool skcp_set_envelope_keys(const std::vector<std::string>& keys) {
  if (keys.size() != kSkcpKeyCount) return false;
  for (const auto& k : keys) {
    if (k.empty() || k.size() > kSkcpKeyMaxLength || k.find('\0') != std::string::npos) return false;
  }
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  g_keys = keys;
  return true;
}

bool skcp_envelope_keys_ready() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  return g_keys.size() == kSkcpKeyCount;
}

void skcp_clear_envelope_keys_for_testing() {
  std::lock_guard<std::mutex> lock(g_keys_mutex);
  g_keys.clear();
}

std::optional<std::string> skcp_envelope_encode(const char* payload, size_t len, int key_index,
                                                const std::string& req_id) {
  if (!payload || len == 0 || len > kSkcpMaxPayload) return std::nullopt;
  std::string key = Key(key_index);
  if (key.empty()) return std::nullopt;
  std::string masked(payload, len);
  Mask(masked, key);
  std::string data = mg_base64_encode(reinterpret_cast<const unsigned char*>(masked.data()), masked.size());
  char text[kSkcpEnvelopeBuffer];
  int n = std::snprintf(text, sizeof(text),
                        "{\"reqId\":\"%s\",\"msgType\":\"mrtc_msg\",\"data\":\"%s\",\"encry\":\"xor\","
                        "\"eKeyVer\":%d,\"eKeyIdx\":%d}",
                        req_id.c_str(), data.c_str(), 0, key_index);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) return std::nullopt;
  return std::string(text, static_cast<size_t>(n));
}

SkcpEnvelopeStatus skcp_envelope_decode(const char* msg, size_t len, std::string* payload) {
  if (json_validate(msg, len) != JSON_SCAN_OK) return SKCP_ENVELOPE_INVALID_JSON;
  const char* data;
  size_t data_len;
  int kind;
  if (json_find(msg, len, "data", 4, &data, &data_len, &kind) != JSON_SCAN_OK || kind != JSON_KIND_STRING)
    return SKCP_ENVELOPE_NO_DATA;
  int version, index;
  if (!ReadSmallInt(msg, len, "eKeyVer", &version) || !ReadSmallInt(msg, len, "eKeyIdx", &index) ||
      version != 0 || index >= kSkcpKeyCount)
    return SKCP_ENVELOPE_BAD_KEY;
  std::string key = Key(index);
  if (key.empty()) return SKCP_ENVELOPE_NO_KEYS;
  auto decoded = mg_base64_decode(data, data_len);
  if (!decoded) return SKCP_ENVELOPE_BAD_BASE64;
  Mask(*decoded, key);
  *payload = std::move(*decoded);
  return SKCP_ENVELOPE_OK;
}

int skcp_send_envelope(SkcpSession* session, const char* payload, size_t len) {
  char req_id[7];
  for (int i = 0; i < 6; ++i) req_id[i] = kReqIdAlphabet[rand() % 62];
  req_id[6] = 0;
  int index = rand() % kSkcpKeyCount;
  auto envelope = skcp_envelope_encode(payload, len, index, req_id);
  if (!envelope) {
    CINDRA_LOG(CINDRA_LOG_WARN, "[skcp] envelope refused, payload length %zu (at most %zu)", len,
               kSkcpMaxPayload);
    return -1;
  }
  return skcp_send_raw(session, true, envelope->data(), envelope->size());
}

void onRTCMessage(FRTCConnection* owner, const char* msg, size_t len) {
  std::string payload;
  switch (skcp_envelope_decode(msg, len, &payload)) {
    case SKCP_ENVELOPE_OK:
      break;
    case SKCP_ENVELOPE_INVALID_JSON:
      CINDRA_LOG(CINDRA_LOG_INFO, "onRTCMessage input buffer invalidate %.*s", static_cast<int>(len), msg);
      return;
    case SKCP_ENVELOPE_NO_DATA:
      CINDRA_LOG(CINDRA_LOG_INFO, "onRTCMessage search no data");
      return;
    case SKCP_ENVELOPE_BAD_KEY:
      CINDRA_LOG(CINDRA_LOG_INFO, "onRTCMessage unknown key version or index");
      return;
    case SKCP_ENVELOPE_BAD_BASE64:
      CINDRA_LOG(CINDRA_LOG_INFO, "onRTCMessage data is not Base64");
      return;
    case SKCP_ENVELOPE_NO_KEYS:
      CINDRA_LOG(CINDRA_LOG_INFO, "onRTCMessage no envelope keys");
      return;
  }
  skcp_report(owner, 100, static_cast<uint32_t>(payload.size()), payload.c_str());
}
