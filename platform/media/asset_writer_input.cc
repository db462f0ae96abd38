/*
 * Builds samples and inputs, and hands appended samples to the writer an input belongs to. The
 * input refers to its writer weakly: the writer owns its inputs through shared_ptr, so a strong
 * pointer back would keep both alive. The finished flag and the writer pointer are read under the
 * input's mutex, which is released before the writer is called.
 */
#include "platform/media/asset_writer_input.h"

#include <cstring>

#include "platform/media/asset_writer.h"

namespace platform::media {

AssetWriterSample AssetWriterSample::Video(std::shared_ptr<PixelBuffer> image, MediaTime pts, MediaTime duration) {
  AssetWriterSample s;
  s.image_buffer = std::move(image);
  s.presentation_time = pts;
  s.duration = duration;
  return s;
}

AssetWriterSample AssetWriterSample::Audio(const AudioStreamBasicDescription& format, const void* bytes, size_t size,
                                           MediaTime pts) {
  AssetWriterSample s;
  s.audio_format = format;
  if (bytes && size) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    s.data.assign(b, b + size);
  }
  // Counts whole PCM frames only: 1920 bytes at 4 bytes per frame make 480. A frame size of zero
  // gives 0 instead of a division by zero.
  s.num_samples = format.mBytesPerFrame ? int64_t(size / format.mBytesPerFrame) : 0;
  s.presentation_time = pts;
  // This is the length of one PCM frame, 1/48000 s at 48 kHz, not of the whole block.
  if (format.mSampleRate > 0) s.duration = MediaTime::Make(1, int32_t(format.mSampleRate));
  return s;
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::CreateAudio(const AssetWriterAudioSettings& settings) {
  // The constructor is private, so make_shared could not reach it.
  return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::kAudio, settings, {}));
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::CreateVideo(const AssetWriterVideoSettings& settings) {
  return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(MediaType::kVideo, {}, settings));
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return false;
    writer = writer_.lock();
  }
  return writer && writer->status() == AssetWriter::Status::kWriting;
}

bool AssetWriterInput::appendSampleBuffer(const AssetWriterSample& sample) {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_) return false;
    writer = writer_.lock();
  }
  return writer && writer->append(*this, sample);
}

void AssetWriterInput::markAsFinished() {
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
}

bool AssetWriterInput::finished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_;
}

}  // namespace platform::media
