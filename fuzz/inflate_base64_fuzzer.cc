// Base64 decoding and zlib inflation of compressed server events on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cindra_core/source/datachannel_handler/inflate_base64_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string out;
  int ret = inflate_base64_message(std::string(reinterpret_cast<const char*>(data), size), out);
  if (ret != 0 && !out.empty()) __builtin_trap();
  if (out.size() > kMaxInflatedMessageBytes) __builtin_trap();
  return 0;
}
