#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/pc/dtls_transport.h"
#include "engine/pc/srtp_transport.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

namespace webrtc {

// SRTP master keys derived from a DTLS association. The buffers are wiped when the object goes.
struct DtlsSrtpKeys {
  DtlsSrtpKeys() = default;
  DtlsSrtpKeys(DtlsSrtpKeys&&) = default;
  DtlsSrtpKeys& operator=(DtlsSrtpKeys&&) = default;
  ~DtlsSrtpKeys();

  int crypto_suite = 0;
  std::vector<uint8_t> send_key;  // master key then salt
  std::vector<uint8_t> recv_key;
};

// The exporter of RFC 5764 section 4.2, split by role: the client writes with the client key.
// Empty unless `dtls` is connected with a negotiated SRTP profile.
std::optional<DtlsSrtpKeys> ExtractDtlsSrtpKeys(rtc::SSLStreamAdapter& dtls, rtc::SSLRole role);

// An SrtpTransport keyed from DTLS. The DTLS transport that owns the adapter calls SetupDtlsSrtp when
// the handshake completes (and again after a new handshake). Same sequence as SrtpTransport.
class DtlsSrtpTransport : public SrtpTransport {
 public:
  bool SetupDtlsSrtp(rtc::SSLStreamAdapter& dtls, rtc::SSLRole role);
  // Sends and receives SRTP through `dtls` and keys itself when its handshake completes. `dtls` must
  // outlive this object; it takes over the transport's SRTP callback.
  void SetDtlsTransport(DtlsTransport* dtls);

 private:
  DtlsTransport* dtls_transport_ = nullptr;
};

}  // namespace webrtc
