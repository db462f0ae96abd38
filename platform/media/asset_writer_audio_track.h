#pragma once

#include "platform/media/asset_writer_track.h"

struct AVAudioFifo;
struct SwrContext;

namespace platform::media {

// AAC through the codec library's own encoder. PCM blocks are converted to the output rate and
// layout, gathered into whole encoder frames and stamped by their sample count from the first
// block's time on.
class AssetWriterAudioTrack : public AssetWriterTrack {
 public:
  explicit AssetWriterAudioTrack(const AssetWriterAudioSettings& settings);
  ~AssetWriterAudioTrack() override;

  bool Open(AVFormatContext* format, std::string* error) override;
  bool Encode(const AssetWriterSample& sample, MediaTime pts, std::string* error) override;
  bool Flush(std::string* error) override;

 private:
  bool Configure(int rate, int channels, std::string* error);
  bool EncodeFifo(bool final, std::string* error);

  const AssetWriterAudioSettings settings_;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* frame_ = nullptr;
  int in_rate_ = 0;
  int in_channels_ = 0;
  bool started_ = false;
  int64_t next_pts_ = 0;  // in samples at the output rate
};

}  // namespace platform::media
