#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace webrtc::video_coding {

// Writing depacketized H.264/H.265 payloads out as Annex B.

// A start code, then the NAL unit.
void AppendAnnexBNal(std::vector<uint8_t>* out, std::span<const uint8_t> nal);
// An aggregation payload (STAP-A, AP): after `header_size` bytes, NAL units each led by a 16-bit
// size. False for a malformed payload (a short size field, an empty or overlong unit).
bool AppendAggregatedNals(std::vector<uint8_t>* out, std::span<const uint8_t> payload, size_t header_size);
// A fragment whose first piece carries the rebuilt NAL header: the first gets a start code, later
// ones continue it. False for a continuation with nothing before it.
bool AppendFragment(std::vector<uint8_t>* out, std::span<const uint8_t> payload, bool first);

}  // namespace webrtc::video_coding
