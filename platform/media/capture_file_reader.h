#pragma once

#include <memory>
#include <string>

#include "platform/media/capture_sample_buffer.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::media {

// Reads the first video track of a media file (libavformat) and decodes it (libavcodec) into
// NV12 samples stamped with their presentation times, one at a time. One pass over the file:
// make a new reader to read it again. Not thread-safe; use from one thread at a time.
class CaptureFileReader {
 public:
  enum class Status { kReading, kCompleted, kFailed, kCancelled };

  // nullptr when the file cannot be opened, has no video track or no decoder for it (`error`
  // says which).
  static std::unique_ptr<CaptureFileReader> Open(const std::string& path, std::string* error);
  ~CaptureFileReader();

  // The next picture, or nullptr at the end (status kCompleted) or on a failure (kFailed).
  std::shared_ptr<CaptureSampleBuffer> copyNextSampleBuffer();
  void cancelReading();
  Status status() const { return status_; }
  int width() const;
  int height() const;

 private:
  CaptureFileReader() = default;
  std::shared_ptr<CaptureSampleBuffer> convert(AVFrame* frame);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  int stream_ = -1;
  int timeBaseNum_ = 0;
  int timeBaseDen_ = 1;
  bool draining_ = false;
  Status status_ = Status::kReading;
};

}  // namespace platform::media
