#include "engine/pc/minisdp/minisdp_format.h"

#include <array>

namespace webrtc {
namespace {

constexpr std::array<const char*, 9> kCodecNames = {
    "opus", "MP4A-LATM", "MP4A-ADTS", "H264", "H265", "flexfec-03", "ByteVC1", "rtx", "AV1"};

constexpr std::array<int32_t, 16> kClockRates = {96000, 88200, 64000, 48000, 44100, 32000,
                                                 24000, 22050, 16000, 12000, 11025, 8000,
                                                 7350,  0,     0,     90000};

const std::array<std::string, 15>& Uris() {
  static const std::string kExperiments = "http://www.webrtc.org/experiments/rtp-hdrext/";
  static const std::string kUri = "uri:webrtc:rtc:rtp-hdrext:";
  static const std::array<std::string, 15> uris = {
      kExperiments + "abs-send-time",
      kExperiments + "playout-delay",
      "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01",
      kExperiments + "meta-data-01",
      kExperiments + "meta-data-02",
      kExperiments + "meta-data-03",
      kExperiments + "decoding-timestamp",
      kExperiments + "video-composition-time",
      kExperiments + "video-frame-type",
      kUri + "video:CompositionTime",
      kExperiments + "order-in-stream",
      kUri + "video:reference-frame-timestamp",
      kUri + "video:frame-seq-range",
      kUri + "video:frame-type",
      kUri + "audio:aac-config",
  };
  return uris;
}

}  // namespace

uint32_t XorFold32(const uint8_t* data, size_t length) {
  uint32_t fold = 0;
  for (size_t i = 0; i + 4 <= length; i += 4) {
    fold ^= uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
            uint32_t{data[i + 3]} << 24;
  }
  return fold;
}

std::optional<uint8_t> MiniSdpTables::CodecIndex(const std::string& name) {
  for (size_t i = 0; i < kCodecNames.size(); ++i) {
    if (name == kCodecNames[i])
      return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

const char* MiniSdpTables::CodecName(uint32_t index) {
  return index < kCodecNames.size() ? kCodecNames[index] : nullptr;
}

std::optional<uint8_t> MiniSdpTables::ClockRateIndex(int64_t clock_rate) {
  if (clock_rate == 90000)
    return 15;
  if (clock_rate == 0)
    return 13;
  for (size_t i = 0; i < 13; ++i) {
    if (kClockRates[i] == clock_rate)
      return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

std::optional<int32_t> MiniSdpTables::ClockRate(uint32_t index) {
  if (index >= kClockRates.size())
    return std::nullopt;
  return kClockRates[index];
}

std::optional<uint8_t> MiniSdpTables::UriIndex(const std::string& uri) {
  const auto& uris = Uris();
  for (size_t i = 0; i < uris.size(); ++i) {
    if (uri == uris[i])
      return static_cast<uint8_t>(i);
  }
  return std::nullopt;
}

const std::string* MiniSdpTables::Uri(uint32_t index) {
  const auto& uris = Uris();
  return index < uris.size() ? &uris[index] : nullptr;
}

const char* MiniSdpTables::KindWord(uint32_t kind) {
  static const char* const kWords[] = {"audio", "video", "data"};
  return kind < 3 ? kWords[kind] : nullptr;
}

}  // namespace webrtc

#include <arpa/inet.h>

#include <cstring>

namespace webrtc {

bool MiniSdpAddressToBytes(const std::string& text, bool ipv6, uint8_t* out) {
  uint8_t buffer[16];
  if (inet_pton(ipv6 ? AF_INET6 : AF_INET, text.c_str(), buffer) != 1)
    return false;
  std::memcpy(out, buffer, ipv6 ? 16 : 4);
  return true;
}

std::string MiniSdpAddressText(const uint8_t* bytes, bool ipv6) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (!inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes, text, sizeof(text)))
    return std::string();
  return text;
}

}  // namespace webrtc
