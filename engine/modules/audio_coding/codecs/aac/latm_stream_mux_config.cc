/*
 * Turns the AAC configuration and framing that travel with RTP into pieces a decoder can use. Hex
 * text becomes bytes, the bytes are read as bit fields, and a layout that is supported comes out
 * as a filled struct whose AudioSpecificConfig has been shifted to start on a byte boundary. Two
 * free functions work on single packets and keep no state: one strips the LATM length prefix, the
 * other sizes an ADTS header. Failure is reported as an empty optional.
 */
#include "engine/modules/audio_coding/codecs/aac/latm_stream_mux_config.h"

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

// Indexed by samplingFrequencyIndex; Parse refuses 12 and above before it looks here.
constexpr int kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// Reads bit fields most significant bit first, across byte boundaries.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> d) : d_(d) {}
  bool Read(int bits, uint32_t* out) {
    // A read past the end fails before pos_ moves, so pos_ stays within the data and the
    // subtraction cannot wrap.
    if (bits > static_cast<int>(d_.size() * 8 - pos_)) return false;
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i, ++pos_) v = (v << 1) | ((d_[pos_ / 8] >> (7 - pos_ % 8)) & 1);
    *out = v;
    return true;
  }
  size_t pos() const { return pos_; }

 private:
  std::span<const uint8_t> d_;
  size_t pos_ = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Example: bytes 40 00 23 20 give object type 2, rate index 3 (48000 Hz) and 2 channels, with
// audio_specific_config 11 90.
std::optional<LatmStreamMuxConfig> LatmStreamMuxConfig::Parse(std::span<const uint8_t> bytes) {
  BitReader r(bytes);
  struct Field {
    const char* name;
    int bits;
  };
  uint32_t v[8];
  static constexpr Field kFields[8] = {{"audioMuxVersion", 1},      {"allStreamsSameTimeFraming", 1},
                                       {"numSubFrames", 6},         {"numProgram", 4},
                                       {"numLayer", 3},             {"asc_audioObjectType", 5},
                                       {"asc_samplingFrequencyIndex", 4}, {"asc_channelConfiguration", 4}};
  for (int i = 0; i < 8; ++i) {
    if (!r.Read(kFields[i].bits, &v[i])) {
      RTC_LOG(LS_WARNING) << "LATM Parse SMC [" << kFields[i].name << "] err";
      return std::nullopt;
    }
  }
  if (v[0] != 0) {
    RTC_LOG(LS_WARNING) << "LATM Parse SMC  err: audio_mux_version(" << v[0] << ") !=0";
    return std::nullopt;
  }
  if (v[2] != 0 || v[3] != 0 || v[4] != 0) {
    RTC_LOG(LS_WARNING) << "LATM Parse SMC  err: num_sub_frames(" << v[2] << "), num_program(" << v[3]
                        << "), num_layer(" << v[4] << ") not all 0";
    return std::nullopt;
  }
  // 31 is the escape to a longer object type, which would shift the fields behind it.
  if (v[5] >= 31) {
    RTC_LOG(LS_WARNING) << "LATM Parse SMC  err: auido_object_type(" << v[5] << ") >= 31";
    return std::nullopt;
  }
  if (v[6] >= 12) {
    RTC_LOG(LS_WARNING) << "LATM Parse SMC  err: on sampling_frequency_index(" << v[6] << ") >= 0xC";
    return std::nullopt;
  }
  if (v[7] != 1 && v[7] != 2) {
    RTC_LOG(LS_WARNING) << "LATM Parse SMC  err: on channelConfiguration(" << v[7] << ") != 1 or 2";
    return std::nullopt;
  }
  LatmStreamMuxConfig smc;
  smc.audio_object_type = static_cast<int>(v[5]);
  smc.sampling_frequency_index = static_cast<int>(v[6]);
  smc.sampling_rate_hz = kRates[v[6]];
  smc.channel_configuration = static_cast<int>(v[7]);
  smc.bytes.assign(bytes.begin(), bytes.end());
  // AudioSpecificConfig: 13 bits read, an SBR extension (rate index, object type), the 3 bits of
  // GASpecificConfig.
  size_t asc_bits = 13 + ((v[5] == 5 || v[5] == 29) ? 9 : 0) + 3;
  // A second reader starts again at bit 0 and skips the 1+1+6+4+3 = 15 mux bits. That skip cannot
  // fail, since the first reader already got through 28 bits.
  BitReader asc(bytes);
  uint32_t skip;
  asc.Read(15, &skip);
  for (size_t done = 0; done < asc_bits; done += 8) {
    int n = static_cast<int>(std::min<size_t>(8, asc_bits - done));
    uint32_t b = 0;
    if (!asc.Read(n, &b)) return std::nullopt;
    // The last chunk is left-aligned and zero-filled: 25 bits give three full bytes and one
    // holding a single bit shifted up by 7.
    smc.audio_specific_config.push_back(static_cast<uint8_t>(b << (8 - n)));
  }
  return smc;
}

std::optional<LatmStreamMuxConfig> LatmStreamMuxConfig::ParseHex(const std::string& hex) {
  if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      RTC_LOG(LS_WARNING) << "LATM SMC config: not hexadecimal at " << i;
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return Parse(bytes);
}

// The result points into payload, so it lives no longer than the packet. Bytes after the frame are
// ignored.
std::optional<std::span<const uint8_t>> ReadLatmPayload(std::span<const uint8_t> payload) {
  size_t at = 0, length = 0;
  while (true) {
    if (at >= payload.size()) return std::nullopt;
    uint8_t b = payload[at++];
    length += b;
    // A byte of 255 means another follows: 255, 45 is 300, and exactly 255 is written 255, 0.
    if (b != 255) break;
  }
  if (length == 0 || length > payload.size() - at) return std::nullopt;
  return payload.subspan(at, length);
}

std::optional<size_t> AdtsHeaderLength(std::span<const uint8_t> payload) {
  if (payload.size() < 2) return std::nullopt;
  // The low bit set means no CRC: a second byte of F1 gives 7, F0 gives 9.
  size_t header = (payload[1] & 0x01) ? 7 : 9;
  if (payload.size() < header) return std::nullopt;
  return header;
}

}  // namespace webrtc
