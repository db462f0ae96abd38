#pragma once

#include <cstdint>
#include <span>
#include <string>

// Whether an RTP packet carries (a piece of) a key frame, for the codecs roomd forwards: H.264
// (RFC 6184: an IDR slice or SPS, alone, in a STAP-A or in an FU-A) and VP8 (RFC 7741: the first
// packet of a frame whose payload header has the P bit clear). Other codecs: false. Never reads
// past the packet.
namespace roomd {

bool RtpCarriesKeyFrame(const std::string& codecName, std::span<const uint8_t> rtp);

}  // namespace roomd
