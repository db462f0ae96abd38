/*
 * Turns a finished DTLS handshake into SRTP keys. ExtractDtlsSrtpKeys exports the keying material
 * and splits it by role, SetupDtlsSrtp passes both directions to the SRTP layer, and
 * SetDtlsTransport hooks this to a DTLS transport's callbacks, so that connecting installs keys
 * and failing or closing drops them.
 */
#include "engine/pc/dtls_srtp_transport.h"

#include <openssl/crypto.h>

namespace webrtc {
namespace {
constexpr char kDtlsSrtpExporterLabel[] = "EXTRACTOR-dtls_srtp";

// OPENSSL_cleanse rather than memset, which the compiler may drop for a buffer that is about to be
// freed.
void Wipe(std::vector<uint8_t>& v) {
  if (!v.empty()) OPENSSL_cleanse(v.data(), v.size());
}
}  // namespace

DtlsSrtpKeys::~DtlsSrtpKeys() {
  Wipe(send_key);
  Wipe(recv_key);
}

std::optional<DtlsSrtpKeys> ExtractDtlsSrtpKeys(rtc::SSLStreamAdapter& dtls, rtc::SSLRole role) {
  int suite = dtls.GetDtlsSrtpCryptoSuite();
  int key_len = 0;
  int salt_len = 0;
  if (dtls.state() != rtc::SSLState::kConnected ||
      !rtc::GetSrtpKeyAndSaltLengths(suite, &key_len, &salt_len)) {
    return std::nullopt;
  }
  // client_write_key | server_write_key | client_write_salt | server_write_salt
  std::vector<uint8_t> material(2 * static_cast<size_t>(key_len + salt_len));
  if (!dtls.ExportKeyingMaterial(kDtlsSrtpExporterLabel, nullptr, 0, false, material.data(),
                                 material.size())) {
    Wipe(material);
    return std::nullopt;
  }
  // With a 16-byte key and a 14-byte salt the block is 60 bytes: keys at 0 and 16, salts at 32 and
  // 46. Each result is then 30 bytes.
  const uint8_t* p = material.data();
  std::vector<uint8_t> client_key(p, p + key_len);
  std::vector<uint8_t> server_key(p + key_len, p + 2 * key_len);
  const uint8_t* salts = p + 2 * key_len;
  client_key.insert(client_key.end(), salts, salts + salt_len);
  server_key.insert(server_key.end(), salts + salt_len, salts + 2 * salt_len);
  Wipe(material);

  DtlsSrtpKeys keys;
  keys.crypto_suite = suite;
  // What one end sends with, the other receives with, so the two ends must pass opposite roles.
  if (role == rtc::SSL_CLIENT) {
    keys.send_key = std::move(client_key);
    keys.recv_key = std::move(server_key);
  } else {
    keys.send_key = std::move(server_key);
    keys.recv_key = std::move(client_key);
  }
  return keys;
}

bool DtlsSrtpTransport::SetupDtlsSrtp(rtc::SSLStreamAdapter& dtls, rtc::SSLRole role) {
  auto keys = ExtractDtlsSrtpKeys(dtls, role);
  if (!keys) return false;
  return SetRtpParams(keys->crypto_suite, keys->send_key.data(), keys->send_key.size(),
                      keys->crypto_suite, keys->recv_key.data(), keys->recv_key.size());
}

}  // namespace webrtc

namespace webrtc {

void DtlsSrtpTransport::SetDtlsTransport(DtlsTransport* dtls) {
  dtls_transport_ = dtls;
  SetPacketSender([dtls](std::vector<uint8_t> packet, bool) {
    return dtls->SendSrtpPacket(packet.data(), packet.size()) >= 0;
  });
  dtls->SetSrtpPacketCallback([this](const uint8_t* d, size_t n) { OnPacketReceived(d, n); });
  // Adding a callback does not replay the current state, so the wiring has to be done before the
  // handshake completes.
  dtls->AddDtlsStateCallback([this, dtls](DtlsTransportState state) {
    if (state == DtlsTransportState::kConnected && dtls->dtls_role()) {
      SetupDtlsSrtp(*dtls->ssl(), *dtls->dtls_role());
    } else if (state == DtlsTransportState::kFailed || state == DtlsTransportState::kClosed) {
      ResetParams();
    }
  });
}

}  // namespace webrtc
