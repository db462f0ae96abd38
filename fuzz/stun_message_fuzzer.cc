// Feeds arbitrary bytes to the STUN parser and the integrity checks; a
// message that parses must write back and parse again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/p2p/base/stun_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  cricket::StunMessage::IsStunPacket(in);
  cricket::StunMessage::ValidateFingerprint(in);
  cricket::StunMessage::ValidateMessageIntegrity(in, "password");
  auto msg = cricket::StunMessage::Parse(in);
  if (!msg) return 0;
  msg->GetNonComprehendedAttributes();
  rtc::ByteBufferWriter out;
  if (msg->Write(&out)) {
    auto again = cricket::StunMessage::Parse(out.vector());
    if (!again || again->attributes().size() != msg->attributes().size()) std::abort();
  }
  return 0;
}
