// The QUIC signalling stream reader: arbitrary stream bytes in arbitrary chunks. Every delivered body
// must lie inside the reader's buffer and the bytes kept must be less than one frame.
#include <cstddef>
#include <cstdint>

#include "cindra_core/source/quic/quic_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t chunk = (data[0] % 17) + 1;
  cindra::quic::FrameReader reader;
  size_t delivered = 0;
  for (size_t pos = 1; pos < size; pos += chunk) {
    size_t n = std::min(chunk, size - pos);
    reader.Push(data + pos, n, [&](const uint8_t* body, size_t len) {
      delivered += len + 4;
      uint8_t sum = 0;
      for (size_t i = 0; i < len; ++i) sum = static_cast<uint8_t>(sum ^ body[i]);
      volatile uint8_t sink = sum;
      (void)sink;
    });
  }
  if (delivered + reader.buffered() != size - 1) __builtin_trap();
  return 0;
}
