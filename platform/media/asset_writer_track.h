#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/asset_writer_input.h"
#include "platform/media/media_time.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace platform::media {

// The encoder and stream of one asset-writer input. Driven by the writer under its lock.
class AssetWriterTrack {
 public:
  static std::unique_ptr<AssetWriterTrack> Create(const AssetWriterInput& input);
  virtual ~AssetWriterTrack();

  // Adds the stream to `format` and opens the encoder (before the header is written).
  virtual bool Open(AVFormatContext* format, std::string* error) = 0;
  // `pts` is relative to the session start. A sample the track cannot place in time (not after
  // the previous one) is dropped and counts as taken.
  virtual bool Encode(const AssetWriterSample& sample, MediaTime pts, std::string* error) = 0;
  // Drains the encoder at the end of the file.
  virtual bool Flush(std::string* error) = 0;

  int64_t samples_encoded() const { return samples_encoded_; }

 protected:
  AssetWriterTrack() = default;
  bool OpenCodec(AVFormatContext* format, std::string* error);
  // Sends `frame` (nullptr: end of stream) and writes every packet the encoder has ready.
  bool SendAndDrain(AVFrame* frame, std::string* error);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t samples_encoded_ = 0;
};

std::string AvErrorText(int code);

}  // namespace platform::media
