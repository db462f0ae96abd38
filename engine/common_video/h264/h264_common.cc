#include "engine/common_video/h264/h264_common.h"

namespace webrtc {
namespace H264 {

std::vector<NaluIndex> FindNaluIndices(const uint8_t* buffer, size_t buffer_size) {
  std::vector<NaluIndex> sequences;
  if (buffer == nullptr || buffer_size < kNaluShortStartSequenceSize) return sequences;

  const size_t end = buffer_size - kNaluShortStartSequenceSize;
  for (size_t i = 0; i <= end;) {
    // Looking at buffer[i + 2] first lets most positions be skipped by three bytes.
    if (buffer[i + 2] > 1) {
      i += 3;
    } else if (buffer[i + 2] == 1) {
      if (buffer[i + 1] == 0 && buffer[i] == 0) {
        NaluIndex index = {i, i + 3, 0};
        if (index.start_offset > 0 && buffer[index.start_offset - 1] == 0) --index.start_offset;
        if (!sequences.empty()) {
          NaluIndex& last = sequences.back();
          last.payload_size = index.start_offset - last.payload_start_offset;
        }
        sequences.push_back(index);
      }
      i += 3;
    } else {
      ++i;
    }
  }
  if (!sequences.empty()) {
    NaluIndex& last = sequences.back();
    last.payload_size = buffer_size - last.payload_start_offset;
  }
  return sequences;
}

NaluType ParseNaluType(uint8_t data) { return static_cast<NaluType>(data & kNaluTypeMask); }

std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t length) {
  std::vector<uint8_t> out;
  if (data == nullptr) return out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    if (length - i >= 3 && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 3) {
      out.push_back(0);
      out.push_back(0);
      i += 3;
    } else {
      out.push_back(data[i]);
      ++i;
    }
  }
  return out;
}

void WriteRbsp(const uint8_t* bytes, size_t length, std::vector<uint8_t>* destination) {
  int zeros = 0;
  for (size_t i = 0; i < length; ++i) {
    uint8_t byte = bytes[i];
    if (zeros >= 2 && byte <= 3) {
      destination->push_back(3);
      zeros = 0;
    }
    destination->push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
}

}  // namespace H264
}  // namespace webrtc
