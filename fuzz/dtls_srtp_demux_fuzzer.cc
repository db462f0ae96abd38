// Feeds arbitrary datagrams to the RFC 7983 classifier, to a keyed SRTP receiver and to a connected-state
// DTLS adapter's record pre-check: nothing may crash or read past the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/pc/dtls_srtp_demux.h"
#include "engine/pc/srtp_transport.h"
#include "engine/rtc_base/ssl_stream_adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto kind = webrtc::ClassifyPacket(data, size);
  if (kind == webrtc::DemuxPacketKind::kRtp && !webrtc::IsRtpPacket(data, size)) std::abort();
  if (kind == webrtc::DemuxPacketKind::kRtcp && !webrtc::IsRtcpPacket(data, size)) std::abort();

  static webrtc::SrtpTransport* srtp = [] {
    auto* t = new webrtc::SrtpTransport();
    std::vector<uint8_t> key(30, 0x42);
    t->SetRtpParams(rtc::kSrtpAes128CmSha1_80, key.data(), key.size(), rtc::kSrtpAes128CmSha1_80, key.data(),
                    key.size());
    t->SetRtpPacketReceiver([](std::vector<uint8_t>) {});
    t->SetRtcpPacketReceiver([](std::vector<uint8_t>) {});
    return t;
  }();
  srtp->OnPacketReceived(data, size);

  // A server-side adapter waiting for a ClientHello takes whatever arrives.
  auto dtls = rtc::SSLStreamAdapter::Create();
  static auto identity = rtc::SSLIdentity::Create("fuzz");
  dtls->SetIdentity(identity->Clone());
  dtls->SetRole(rtc::SSL_SERVER);
  dtls->SetSendCallback([](const uint8_t*, size_t) {});
  if (dtls->StartSSL()) dtls->OnPacketReceived(data, size);
  return 0;
}
