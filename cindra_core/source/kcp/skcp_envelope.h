#pragma once

// The envelope of every signalling text on the KCP socket, one JSON object:
//   {"reqId":"<6 chars>","msgType":"mrtc_msg","data":"<Base64>","encry":"xor","eKeyVer":0,"eKeyIdx":<0-9>}
// data is the text XORed, cyclically, with key eKeyIdx of version eKeyVer. The ten keys of version 0
// are configuration shared with the signalling server, set once per process before connecting.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct SkcpSession;
struct FRTCConnection;

constexpr int kSkcpKeyCount = 10;
constexpr size_t kSkcpKeyMaxLength = 32;
constexpr size_t kSkcpEnvelopeBuffer = 8192;
// The largest text whose envelope, with its terminating zero, fits the 8192-byte buffer.
constexpr size_t kSkcpMaxPayload = 6078;

// Ten keys of 1 to 32 characters; false (and the table unchanged) otherwise.
bool skcp_set_envelope_keys(const std::vector<std::string>& keys);
bool skcp_envelope_keys_ready();
void skcp_clear_envelope_keys_for_testing();

// Envelope text for a payload with the given key index and request id; nullopt when the payload is
// empty or longer than kSkcpMaxPayload, or no keys are set.
std::optional<std::string> skcp_envelope_encode(const char* payload, size_t len, int key_index,
                                                const std::string& req_id);

enum SkcpEnvelopeStatus {
  SKCP_ENVELOPE_OK = 0,
  SKCP_ENVELOPE_INVALID_JSON,
  SKCP_ENVELOPE_NO_DATA,
  SKCP_ENVELOPE_BAD_KEY,     // version other than 0, index outside 0-9, number text too long
  SKCP_ENVELOPE_BAD_BASE64,
  SKCP_ENVELOPE_NO_KEYS,
};
SkcpEnvelopeStatus skcp_envelope_decode(const char* msg, size_t len, std::string* payload);

// Wraps a text and sends it as one data message; the status of skcp_send_raw, -1 when refused.
int skcp_send_envelope(SkcpSession* session, const char* payload, size_t len);
// The session's message callback: a decoded text goes to the owner as event 100.
void onRTCMessage(FRTCConnection* owner, const char* msg, size_t len);
