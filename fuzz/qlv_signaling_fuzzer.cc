// Feeds arbitrary datagrams to the UDP signalling response path and to the STUN attributes added
// for it: nothing may crash, and a parsed text attribute must write back to bytes that parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/p2p/base/stun_message.h"
#include "engine/pc/qlv_signaling_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  webrtc::QlvSignalingRequestManager manager;
  manager.CheckResponse(data, size);
  webrtc::QlvSignalingMessage message;
  message.Read(data, size);

  auto msg = cricket::StunMessage::Parse(std::span<const uint8_t>(data, size));
  if (!msg) return 0;
  for (uint16_t type : {cricket::STUN_ATTR_QLV_STRING, cricket::STUN_ATTR_QLV_STREAM_URL,
                        cricket::STUN_ATTR_MTU_PADDING}) {
    if (const auto* a = msg->GetByteString(type)) a->GetString();
  }
  rtc::ByteBufferWriter out;
  if (msg->Write(&out) && !cricket::StunMessage::Parse(out.vector())) std::abort();
  return 0;
}
