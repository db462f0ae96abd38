// The last-mile probe reply parser on arbitrary datagrams.
#include <cstddef>
#include <cstdint>

#include "cindra_core/source/lastmile/lastmile_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = LastmileReply::Parse(data, size);
  if (reply.has_value() != (size >= LastmileReply::kMinSize)) __builtin_trap();
  return 0;
}
