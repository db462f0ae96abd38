/*
 * Rewrites compressed video between length-prefixed samples, whose parameter sets sit in a format
 * description, and Annex B streams, where start codes separate the units and the parameter sets
 * travel inline. H.264 and H.265 share SampleToAnnexB() in one direction; in the other, each finds
 * its NAL units, skips the parameter sets in its own way and shares MakeLengthPrefixedSample().
 * That second direction needs a format description first, which the matching Create function
 * builds from a buffer holding the parameter sets. H.263 bytes are copied unchanged.
 */
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

#include <optional>
#include <span>

#include "engine/common_video/h264/h264_common.h"
#include "engine/common_video/h264/sps_parser.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
// The only prefix size handled here: samples with another size are refused, and the format
// descriptions are created with the same 4.
constexpr size_t kAvccHeaderByteSize = 4;

// Appends start code + unit for each 4-byte length-prefixed unit of `block`.
bool AppendAvccAsAnnexB(std::span<const uint8_t> block, std::vector<uint8_t>* out) {
  size_t pos = 0;
  while (pos < block.size()) {
    // One to three leftover bytes cannot hold a length. Units appended before this point stay in
    // `out`, so a caller must not use the output after false.
    if (block.size() - pos < kAvccHeaderByteSize) return false;
    // The length is big-endian: the bytes 00 00 01 02 give 258.
    const uint32_t n = (uint32_t{block[pos]} << 24) | (uint32_t{block[pos + 1]} << 16) |
                       (uint32_t{block[pos + 2]} << 8) | block[pos + 3];
    pos += kAvccHeaderByteSize;
    // Comparing with the bytes that remain, rather than testing pos + n, cannot overflow for a
    // huge length.
    if (n > block.size() - pos) return false;
    out->insert(out->end(), kStartCode, kStartCode + 4);
    out->insert(out->end(), block.begin() + pos, block.begin() + pos + n);
    pos += n;
  }
  return true;
}

// The index of the first H.265 VPS, or nullopt.
std::optional<size_t> FindVps(const uint8_t* annexb, const std::vector<H265::NaluIndex>& nalus) {
  for (size_t i = 0; i < nalus.size(); ++i) {
    // The size is tested first, because an empty unit has no header byte to read the type from.
    if (nalus[i].payload_size > 0 && H265::ParseNaluType(annexb[nalus[i].payload_start_offset]) == H265::kVps) {
      return i;
    }
  }
  return std::nullopt;
}

// Only the number of units is checked: the SPS and PPS are taken by position as the two units
// after the VPS. With the VPS at index 2 of 4 units, k = 2 asks for index 4 and the PPS is logged
// as missing.
bool CheckParameterSetsAfterVps(size_t vps, size_t count) {
  static const char* const kMissing[] = {"Failed to read VPS", "Failed to read SPS", "Failed to read PPS"};
  for (size_t k = 0; k < 3; ++k) {
    if (vps + k >= count) {
      RTC_LOG(LS_ERROR) << kMissing[k];
      return false;
    }
  }
  return true;
}

// Parameter sets (for a key frame), then the SEI, then the sample's length-prefixed units, as Annex B.
bool SampleToAnnexB(const platform::media::SampleBuffer& sample, bool is_keyframe, const uint8_t* sei,
                    int32_t sei_length, std::vector<uint8_t>* annexb_buffer) {
  if (!annexb_buffer) return false;
  const auto& format = sample.format;
  if (!format) {
    RTC_LOG(LS_ERROR) << "Failed to get sample buffer's description.";
    return false;
  }
  if (format->nal_unit_header_length() != static_cast<int>(kAvccHeaderByteSize)) {
    RTC_LOG(LS_ERROR) << "Failed to get parameter set.";
    return false;
  }
  // Cleared only after the format checks, so those failures leave the caller's buffer untouched,
  // while later ones can leave it partly filled.
  annexb_buffer->clear();
  // Repeating the parameter sets in front of a key frame lets a receiver start decoding there
  // without having seen earlier frames.
  if (is_keyframe) {
    for (size_t i = 0; i < format->parameter_set_count(); ++i) {
      auto ps = format->parameter_set(i);
      annexb_buffer->insert(annexb_buffer->end(), kStartCode, kStartCode + 4);
      annexb_buffer->insert(annexb_buffer->end(), ps.begin(), ps.end());
    }
  }
  if (!sample.data) {
    RTC_LOG(LS_ERROR) << "Failed to get sample buffer's block buffer.";
    return false;
  }
  if (sei != nullptr && sei_length >= 1) {
    annexb_buffer->insert(annexb_buffer->end(), sei, sei + sei_length);
    RTC_LOG(LS_INFO) << "insert sei bytes, len:" << sei_length;
  }
  return AppendAvccAsAnnexB(sample.data->bytes(), annexb_buffer);
}

// The NAL units from `first` on, each led by its 4-byte length, as a sample of `format`.
template <typename NaluIndex>
bool MakeLengthPrefixedSample(const uint8_t* annexb, const std::vector<NaluIndex>& nalus, size_t first,
                              std::shared_ptr<const platform::media::VideoFormatDescription> format,
                              std::shared_ptr<platform::media::SampleBuffer>* out_sample) {
  std::vector<uint8_t> units;
  for (size_t i = first; i < nalus.size(); ++i) {
    const auto& n = nalus[i];
    if (n.payload_size == 0) continue;
    const uint32_t len = static_cast<uint32_t>(n.payload_size);
    // Written big-endian, the reverse of the start-code direction: a unit of 300 bytes gets 00 00
    // 01 2C.
    const uint8_t prefix[4] = {static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                               static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)};
    units.insert(units.end(), prefix, prefix + 4);
    units.insert(units.end(), annexb + n.payload_start_offset, annexb + n.payload_start_offset + n.payload_size);
  }
  *out_sample = platform::media::SampleBuffer::Create(std::move(format),
                                                      platform::media::BlockBuffer::CreateWithCopy(units));
  if (!*out_sample) {
    RTC_LOG(LS_ERROR) << "Failed to create sample buffer.";
    return false;
  }
  return true;
}

}  // namespace

bool H264CMSampleToAnnexBBuffer(const platform::media::SampleBuffer& sample, bool is_keyframe,
                                const uint8_t* sei, int32_t sei_length,
                                std::vector<uint8_t>* annexb_buffer) {
  return SampleToAnnexB(sample, is_keyframe, sei, sei_length, annexb_buffer);
}

bool H264AnnexBBufferToCMSampleBuffer(
    const uint8_t* annexb, size_t length,
    std::shared_ptr<const platform::media::VideoFormatDescription> format,
    std::shared_ptr<platform::media::SampleBuffer>* out_sample) {
  if (!out_sample) return false;
  // Reset before the other checks, so that a failed call leaves no stale sample behind.
  out_sample->reset();
  if (!format || (annexb == nullptr && length > 0)) return false;
  auto nalus = H264::FindNaluIndices(annexb, length);
  size_t first = 0;
  // Parameter sets travel in the format description.
  while (first < nalus.size()) {
    const auto type = H264::ParseNaluType(annexb[nalus[first].payload_start_offset]);
    // Only the leading run is skipped, and the first unit of another type ends it. AUD, SPS, PPS,
    // IDR gives first = 3, but with an SEI in front of the SPS nothing is skipped.
    if (type != H264::kSps && type != H264::kPps && type != H264::kAud) break;
    ++first;
  }
  return MakeLengthPrefixedSample(annexb, nalus, first, std::move(format), out_sample);
}

std::shared_ptr<const platform::media::VideoFormatDescription> CreateH264FormatDescription(
    const uint8_t* annexb, size_t length) {
  if (annexb == nullptr) return nullptr;
  std::vector<uint8_t> sps, pps;
  for (const auto& n : H264::FindNaluIndices(annexb, length)) {
    if (n.payload_size == 0) continue;
    const uint8_t* p = annexb + n.payload_start_offset;
    const auto type = H264::ParseNaluType(p[0]);
    // The first non-empty SPS and PPS win; later ones in the same buffer are ignored.
    if (type == H264::kSps && sps.empty()) sps.assign(p, p + n.payload_size);
    if (type == H264::kPps && pps.empty()) pps.assign(p, p + n.payload_size);
  }
  if (sps.empty() || pps.empty()) return nullptr;
  int width = 0, height = 0;
  // The parser wants the payload after the one-byte H.264 NAL header. If parsing fails, the
  // description is still created, with a size of 0 x 0.
  if (auto state = SpsParser::ParseSps(sps.data() + 1, sps.size() - 1)) {
    width = static_cast<int>(state->width);
    height = static_cast<int>(state->height);
  }
  auto format = platform::media::VideoFormatDescription::CreateFromH264ParameterSets(
      {sps, pps}, 4, width, height);
  if (!format) RTC_LOG(LS_ERROR) << "Failed to create video format description.";
  return format;
}

bool H265CMSampleToAnnexBBuffer(const platform::media::SampleBuffer& sample, bool is_keyframe,
                                const uint8_t* sei, int32_t sei_length,
                                std::vector<uint8_t>* annexb_buffer) {
  return SampleToAnnexB(sample, is_keyframe, sei, sei_length, annexb_buffer);
}

bool H265AnnexBBufferToCMSampleBuffer(
    const uint8_t* annexb, size_t length,
    std::shared_ptr<const platform::media::VideoFormatDescription> format,
    std::shared_ptr<platform::media::SampleBuffer>* out_sample) {
  if (!out_sample) return false;
  out_sample->reset();
  if (!format || (annexb == nullptr && length > 0)) return false;
  const auto nalus = H265::FindNaluIndices(annexb, length);
  size_t first = 0;
  if (auto vps = FindVps(annexb, nalus)) {
    if (!CheckParameterSetsAfterVps(*vps, nalus.size())) return false;
    // Units in front of the VPS are dropped along with the parameter sets: in AUD, VPS, SPS, PPS,
    // IDR the VPS is at 1 and the sample starts at 4.
    first = *vps + 3;
  }
  return MakeLengthPrefixedSample(annexb, nalus, first, std::move(format), out_sample);
}

std::shared_ptr<const platform::media::VideoFormatDescription> CreateH265FormatDescription(
    const uint8_t* annexb, size_t length) {
  if (annexb == nullptr) return nullptr;
  const auto nalus = H265::FindNaluIndices(annexb, length);
  auto vps = FindVps(annexb, nalus);
  if (!vps) return nullptr;
  if (!CheckParameterSetsAfterVps(*vps, nalus.size())) return nullptr;
  // Filled in stream order, VPS, SPS, PPS, which is why the SPS is sets[1] below.
  std::vector<std::vector<uint8_t>> sets;
  for (size_t k = 0; k < 3; ++k) {
    const auto& n = nalus[*vps + k];
    sets.emplace_back(annexb + n.payload_start_offset, annexb + n.payload_start_offset + n.payload_size);
  }
  int width = 0, height = 0;
  // The H.265 NAL header takes two bytes, so an SPS needs more than two to leave anything to
  // parse. Otherwise width and height stay 0.
  if (sets[1].size() > 2) {
    if (auto sps = H265SpsParser::ParseSps(sets[1].data() + 2, sets[1].size() - 2)) {
      width = static_cast<int>(sps->width);
      height = static_cast<int>(sps->height);
    }
  }
  auto format = platform::media::VideoFormatDescription::CreateFromHEVCParameterSets(sets, 4, width, height);
  if (!format) RTC_LOG(LS_ERROR) << "Failed to create video format description.";
  return format;
}

bool H263CMSampleToBuffer(const platform::media::SampleBuffer& sample, bool, std::vector<uint8_t>* buffer) {
  if (!buffer) return false;
  if (!sample.format) {
    RTC_LOG(LS_ERROR) << "Failed to get sample buffer's description.";
    return false;
  }
  // Cleared before the data check, so a sample without data leaves an empty buffer and not the
  // previous frame.
  buffer->clear();
  if (!sample.data) {
    RTC_LOG(LS_ERROR) << "Failed to get sample buffer's block buffer.";
    return false;
  }
  auto bytes = sample.data->bytes();
  buffer->assign(bytes.begin(), bytes.end());
  return true;
}

bool H263BufferToCMSampleBuffer(const uint8_t* data, size_t length,
                                std::shared_ptr<const platform::media::VideoFormatDescription> format,
                                std::shared_ptr<platform::media::SampleBuffer>* out_sample) {
  if (!out_sample) return false;
  out_sample->reset();
  if (!format || (data == nullptr && length > 0)) return false;
  *out_sample = platform::media::SampleBuffer::Create(
      std::move(format), platform::media::BlockBuffer::CreateWithCopy(std::vector<uint8_t>(data, data + length)));
  if (!*out_sample) {
    RTC_LOG(LS_ERROR) << "Failed to create sample buffer.";
    return false;
  }
  return true;
}

}  // namespace webrtc
