// The resolver's DNS reply parser (used by the KCP socket's connection manager).
#include <cstddef>
#include <cstdint>

#include "cindra_core/source/dns/dns_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto reply = DnsReply::Parse(data, size);
  if (reply) reply->Answers(reply->id, "signal.example.com");
  return 0;
}
