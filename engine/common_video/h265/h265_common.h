#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace H265 {

constexpr size_t kNaluHeaderSize = 2;

enum NaluType : uint8_t {
  kTrailN = 0,
  kTrailR = 1,
  kTsaN = 2,
  kTsaR = 3,
  kStsaN = 4,
  kStsaR = 5,
  kRadlN = 6,
  kRadlR = 7,
  kRaslN = 8,
  kRaslR = 9,
  kBlaWLp = 16,
  kBlaWRadl = 17,
  kBlaNLp = 18,
  kIdrWRadl = 19,
  kIdrNLp = 20,
  kCra = 21,
  kRsvIrapVcl23 = 23,
  kVps = 32,
  kSps = 33,
  kPps = 34,
  kAud = 35,
  kPrefixSei = 39,
  kSuffixSei = 40,
  kAp = 48,
  kFu = 49,
};

// One NAL unit of an Annex B buffer; the fields mean what they mean for H.264.
struct NaluIndex {
  size_t start_offset;
  size_t payload_start_offset;
  size_t payload_size;
};

// The NAL units of an Annex B buffer, found by the H.264 start-code scanner.
std::vector<NaluIndex> FindNaluIndices(const uint8_t* buffer, size_t buffer_size);

// nal_unit_type from the first NAL header byte.
NaluType ParseNaluType(uint8_t data);

// Removes emulation prevention bytes (00 00 03 -> 00 00).
std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t length);

}  // namespace H265
}  // namespace webrtc
