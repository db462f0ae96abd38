#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace H264 {

// Annex B start codes: 00 00 01, or 00 00 00 01.
constexpr size_t kNaluLongStartSequenceSize = 4;
constexpr size_t kNaluShortStartSequenceSize = 3;
constexpr size_t kNaluTypeSize = 1;
constexpr uint8_t kNaluTypeMask = 0x1F;

enum NaluType : uint8_t {
  kSlice = 1,
  kIdr = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
  kAud = 9,
  kEndOfSequence = 10,
  kEndOfStream = 11,
  kFiller = 12,
  kPrefix = 14,
  kStapA = 24,
  kFuA = 28,
};

// One NAL unit of an Annex B buffer.
struct NaluIndex {
  size_t start_offset;          // where the start code begins
  size_t payload_start_offset;  // first byte after the start code (the NAL header)
  size_t payload_size;          // up to the next start code or the end, header included
};

// The NAL units of an Annex B buffer, in buffer order. A zero byte before a three-byte start
// code counts as part of a four-byte one. Buffers under 3 bytes hold none.
std::vector<NaluIndex> FindNaluIndices(const uint8_t* buffer, size_t buffer_size);

NaluType ParseNaluType(uint8_t data);

// Removes emulation prevention: every 00 00 03 becomes 00 00.
std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t length);

// Adds emulation prevention so that no 00 00 0x (x <= 3) appears in the output.
void WriteRbsp(const uint8_t* bytes, size_t length, std::vector<uint8_t>* destination);

}  // namespace H264
}  // namespace webrtc
