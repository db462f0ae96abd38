// Feeds arbitrary bytes to the DATA_CHANNEL_OPEN parser; an open message that parses must write back
// to the same channel settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/pc/sctp_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  webrtc::IsDataChannelOpenAckMessage(data, size);
  auto open = webrtc::ParseDataChannelOpenMessage(data, size);
  if (!open) return 0;
  std::vector<uint8_t> out;
  if (!webrtc::WriteDataChannelOpenMessage(open->label, open->config, &out)) std::abort();
  auto again = webrtc::ParseDataChannelOpenMessage(out.data(), out.size());
  if (!again || again->label != open->label || again->config.protocol != open->config.protocol ||
      again->config.ordered != open->config.ordered ||
      again->config.maxRetransmits != open->config.maxRetransmits ||
      again->config.maxRetransmitTime != open->config.maxRetransmitTime) {
    std::abort();
  }
  return 0;
}
