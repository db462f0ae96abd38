#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace webrtc {

// Compact binary SDP ("minisdp"). Every multi-byte number is big-endian except the codec words, the
// AAC flags, the trailer word and the check word, which are little-endian.
//
//   header (29)   0 magic FF 'S' 'D' 'P' | 4 version | 5 header value (2) | 7 flags
//                 8 candidate port (2) | 10 candidate address (16) | 26 transaction id (2) | 28 flags2
//   sections      per section bit of flags2: ssrc (4) fec ssrc (4) kind|codecs<<2 (1)
//                 codec words (4, LE) [+ AAC block] ... extmap count (1) {id, uri index} ...
//   strings       ufrag (2+n) pwd (2+n) stream path (4+n) fingerprint (2+n) composite (2+n)
//   trailer (16)  4 more ports (8) | tag (1) | flags (1) | trailer word (2, LE) | check word (4, LE)
//   [4 bytes: optional flag + 3 reserved] [extension block: count, m, m bytes, entries {L, type, L-2}]

constexpr uint8_t kMiniSdpMagic[4] = {0xFF, 'S', 'D', 'P'};
constexpr size_t MINISDP_MAX_SIZE = 1400;
constexpr size_t kMiniSdpHeaderSize = 29;
constexpr size_t kMiniSdpTrailerSize = 16;
constexpr size_t kMiniSdpStreamUrlPrefix = 9;  // "webrtc://"
constexpr size_t kMiniSdpMaxStreamUrl = 1200;

// Header byte 7.
constexpr uint8_t kMiniSdpFlagIpv6 = 0x80;
constexpr uint8_t kMiniSdpFlagSavpf = 0x40;
constexpr uint8_t kMiniSdpFlagCandidate = 0x20;
constexpr int kMiniSdpSetupShift = 3;
constexpr uint8_t kMiniSdpFlagKindMids = 0x04;
constexpr uint8_t kMiniSdpFlagNoAacBlocks = 0x02;
constexpr uint8_t kMiniSdpFlagSessionIdNotOne = 0x01;
// Header byte 28.
constexpr int kMiniSdpTypeShift = 6;
constexpr int kMiniSdpDirectionShift = 4;
constexpr uint8_t kMiniSdpHasVideo = 0x08;
constexpr uint8_t kMiniSdpHasAudio = 0x04;
constexpr uint8_t kMiniSdpHasData = 0x02;
constexpr uint8_t kMiniSdpHeaderFlagClear = 0x01;
// Trailer flags.
constexpr uint8_t kMiniSdpTrailerExtensions = 0x01;
constexpr uint8_t kMiniSdpTrailerOptional = 0x02;
// Codec word bits.
constexpr uint32_t kCodecWordBFrames = 1u << 19;
constexpr uint32_t kCodecWordRemb = 1u << 20;
constexpr uint32_t kCodecWordTransportCc = 1u << 21;
constexpr uint32_t kCodecWordFlexfec = 1u << 22;
constexpr uint32_t kCodecWordNack = 1u << 23;
constexpr uint32_t kCodecWordRrtr = 1u << 29;

// Kind codes of sections and extension entries.
enum MiniSdpKind : uint8_t { kMiniSdpAudio = 0, kMiniSdpVideo = 1, kMiniSdpData = 2 };

// Extension entry types.
enum MiniSdpExtensionType : uint8_t {
  kMiniSdpExtRtx = 0,
  kMiniSdpExtTcpCandidates = 1,
  kMiniSdpExtParameterSets = 4,
  kMiniSdpExtFrameSize = 5,
  kMiniSdpExtUdpCandidates = 6,
  kMiniSdpExtString = 7,
};

// Return codes of the compact-SDP functions (a length when positive).
constexpr int kMiniSdpMalformed = -1;
constexpr int kMiniSdpNoSpace = -2;
constexpr int kMiniSdpUrlTooLong = -3;
constexpr int kMiniSdpBadCheckWord = -4;

// XOR of the floor(n/4) little-endian 32-bit words at the start of the buffer; 0 below 4 bytes.
uint32_t XorFold32(const uint8_t* data, size_t length);

// The fixed tables whose indices travel on the wire; their order is part of the format.
class MiniSdpTables {
 public:
  static std::optional<uint8_t> CodecIndex(const std::string& name);
  static const char* CodecName(uint32_t index);  // nullptr outside the table.
  static std::optional<uint8_t> ClockRateIndex(int64_t clock_rate);
  static std::optional<int32_t> ClockRate(uint32_t index);
  static std::optional<uint8_t> UriIndex(const std::string& uri);
  static const std::string* Uri(uint32_t index);
  static const char* KindWord(uint32_t kind);  // "audio", "video", "data"; nullptr otherwise.
};

}  // namespace webrtc

namespace webrtc {

// Address text to network-order bytes (16 for IPv6, 4 for IPv4); false leaves `out` untouched.
bool MiniSdpAddressToBytes(const std::string& text, bool ipv6, uint8_t* out);
// Network-order bytes to text; empty when they cannot be formed.
std::string MiniSdpAddressText(const uint8_t* bytes, bool ipv6);

}  // namespace webrtc
