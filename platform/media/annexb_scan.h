#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::media {

// The NAL units of an Annex B byte run (start codes of 3 or 4 bytes removed), in order.
std::vector<std::span<const uint8_t>> SplitAnnexB(std::span<const uint8_t> bytes);

// Appends `nal` with a 4-byte big-endian length prefix.
void AppendLengthPrefixed(std::span<const uint8_t> nal, std::vector<uint8_t>* out);

}  // namespace platform::media
