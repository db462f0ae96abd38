#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::media {

enum class VideoCodecFourCC : uint32_t {
  kH264 = 0x61766331,  // 'avc1'
  kHEVC = 0x68766331,  // 'hvc1'
  kH263 = 0x68323633,  // 'h263'
  kJPEG = 0x6A706567,  // 'jpeg', still pictures
};

// An immutable video format: codec, picture size and the out-of-band parameter sets whose NAL
// units travel in the samples with `nal_unit_header_length`-byte length prefixes.
class VideoFormatDescription {
 public:
  // nullptr when a set is empty or the prefix length is not 1, 2 or 4.
  static std::shared_ptr<const VideoFormatDescription> CreateFromH264ParameterSets(
      const std::vector<std::vector<uint8_t>>& parameter_sets, int nal_unit_header_length,
      int width = 0, int height = 0);
  static std::shared_ptr<const VideoFormatDescription> CreateFromHEVCParameterSets(
      const std::vector<std::vector<uint8_t>>& parameter_sets, int nal_unit_header_length,
      int width = 0, int height = 0);
  static std::shared_ptr<const VideoFormatDescription> Create(VideoCodecFourCC codec, int width,
                                                              int height);

  VideoCodecFourCC codec() const { return codec_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int nal_unit_header_length() const { return nal_unit_header_length_; }
  size_t parameter_set_count() const { return parameter_sets_.size(); }
  // Empty span for an index out of range.
  std::span<const uint8_t> parameter_set(size_t index) const;

  bool Equals(const VideoFormatDescription& other) const;

 private:
  VideoFormatDescription() = default;
  static std::shared_ptr<const VideoFormatDescription> Build(
      VideoCodecFourCC codec, const std::vector<std::vector<uint8_t>>& sets, size_t min_sets,
      int prefix, int width, int height);

  VideoCodecFourCC codec_ = VideoCodecFourCC::kH264;
  int width_ = 0;
  int height_ = 0;
  int nal_unit_header_length_ = 4;
  std::vector<std::vector<uint8_t>> parameter_sets_;
};

}  // namespace platform::media
