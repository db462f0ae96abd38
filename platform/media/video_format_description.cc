/*
 * Builds format descriptions that are handed out as pointers to const, so they can be shared
 * without copying. The H.264 and HEVC factories differ only in the codec and the smallest number
 * of parameter sets they pass to Build, which does the checks; Create skips those checks.
 */
#include "platform/media/video_format_description.h"

namespace platform::media {

std::shared_ptr<const VideoFormatDescription> VideoFormatDescription::CreateFromH264ParameterSets(
    const std::vector<std::vector<uint8_t>>& parameter_sets, int nal_unit_header_length, int width,
    int height) {
  // At least two sets, for an SPS and a PPS; Build counts the sets but does not look at their
  // types.
  return Build(VideoCodecFourCC::kH264, parameter_sets, 2, nal_unit_header_length, width, height);
}

std::shared_ptr<const VideoFormatDescription> VideoFormatDescription::CreateFromHEVCParameterSets(
    const std::vector<std::vector<uint8_t>>& parameter_sets, int nal_unit_header_length, int width,
    int height) {
  // HEVC adds a VPS, hence three.
  return Build(VideoCodecFourCC::kHEVC, parameter_sets, 3, nal_unit_header_length, width, height);
}

std::shared_ptr<const VideoFormatDescription> VideoFormatDescription::Create(VideoCodecFourCC codec,
                                                                             int width,
                                                                             int height) {
  // No parameter sets are stored, and the prefix length stays at its default of 4.
  auto d = std::shared_ptr<VideoFormatDescription>(new VideoFormatDescription());
  d->codec_ = codec;
  d->width_ = width;
  d->height_ = height;
  return d;
}

std::shared_ptr<const VideoFormatDescription> VideoFormatDescription::Build(
    VideoCodecFourCC codec, const std::vector<std::vector<uint8_t>>& sets, size_t min_sets,
    int prefix, int width, int height) {
  if (prefix != 1 && prefix != 2 && prefix != 4) return nullptr;
  if (sets.size() < min_sets) return nullptr;
  for (const auto& s : sets) {
    if (s.empty()) return nullptr;
  }
  auto d = std::shared_ptr<VideoFormatDescription>(new VideoFormatDescription());
  d->codec_ = codec;
  d->width_ = width;
  d->height_ = height;
  d->nal_unit_header_length_ = prefix;
  d->parameter_sets_ = sets;
  return d;
}

std::span<const uint8_t> VideoFormatDescription::parameter_set(size_t index) const {
  if (index >= parameter_sets_.size()) return {};
  // The span points into this object, so it must not outlive the description.
  return parameter_sets_[index];
}

bool VideoFormatDescription::Equals(const VideoFormatDescription& other) const {
  // Sets are compared byte for byte and in order: the same sets in another order count as a
  // different format.
  return codec_ == other.codec_ && width_ == other.width_ && height_ == other.height_ &&
         nal_unit_header_length_ == other.nal_unit_header_length_ &&
         parameter_sets_ == other.parameter_sets_;
}

}  // namespace platform::media
