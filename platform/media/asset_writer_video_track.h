#pragma once

#include <vector>

#include "platform/media/asset_writer_track.h"

namespace platform::media {

// H.264 Baseline through libx264; pictures are scaled to cover the output size (aspect fill).
class AssetWriterVideoTrack : public AssetWriterTrack {
 public:
  explicit AssetWriterVideoTrack(const AssetWriterVideoSettings& settings);
  ~AssetWriterVideoTrack() override;

  bool Open(AVFormatContext* format, std::string* error) override;
  bool Encode(const AssetWriterSample& sample, MediaTime pts, std::string* error) override;
  bool Flush(std::string* error) override;

  static constexpr int kTimescale = 90000;

 private:
  bool Convert(const PixelBuffer& image);

  const AssetWriterVideoSettings settings_;
  AVFrame* frame_ = nullptr;
  std::vector<uint8_t> scratch_;  // I420 copy of an NV12 picture of another size
  int64_t last_pts_ = -1;
};

}  // namespace platform::media
