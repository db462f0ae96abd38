#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/audio_toolbox.h"
#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

namespace platform::media {

class AssetWriter;

// One uncompressed sample handed to a writer input: a picture (video) or a block of interleaved
// 16-bit PCM described by `audio_format` (audio).
struct AssetWriterSample {
  std::shared_ptr<PixelBuffer> image_buffer;
  std::vector<uint8_t> data;
  AudioStreamBasicDescription audio_format;
  int64_t num_samples = 0;  // PCM frames in `data`
  MediaTime presentation_time;
  MediaTime duration;
  MediaTime decode_time;

  static AssetWriterSample Video(std::shared_ptr<PixelBuffer> image, MediaTime pts, MediaTime duration);
  // `bytes` of PCM in `format` (16-bit signed packed integers are the only kind accepted).
  static AssetWriterSample Audio(const AudioStreamBasicDescription& format, const void* bytes, size_t size,
                                 MediaTime pts);
};

// AAC output (MPEG-4 AAC-LC).
struct AssetWriterAudioSettings {
  int channels = 1;
  int sample_rate = 48000;
  int bit_rate = 64000;  // bits per second
};

// H.264 output, Baseline profile with an automatic level. Pictures of another size are scaled to
// cover the output size and cropped to it (aspect fill).
struct AssetWriterVideoSettings {
  int width = 0;
  int height = 0;
  int average_bit_rate = 800000;  // bits per second
  int expected_frame_rate = 25;
  int max_key_frame_interval = 0;  // frames; 0: twice the expected frame rate
  // The track's transform: the picture is shown turned clockwise by 0, 90, 180 or 270 degrees.
  int rotation = 0;
};

// One track of an asset writer. Created by the application, added to a writer before it starts;
// appends come from any thread (the writer serialises them).
class AssetWriterInput : public std::enable_shared_from_this<AssetWriterInput> {
 public:
  enum class MediaType { kAudio, kVideo };

  static std::shared_ptr<AssetWriterInput> CreateAudio(const AssetWriterAudioSettings& settings);
  static std::shared_ptr<AssetWriterInput> CreateVideo(const AssetWriterVideoSettings& settings);

  MediaType media_type() const { return type_; }
  const AssetWriterAudioSettings& audio_settings() const { return audio_; }
  const AssetWriterVideoSettings& video_settings() const { return video_; }

  void set_expects_media_data_in_real_time(bool value) { real_time_ = value; }
  bool expects_media_data_in_real_time() const { return real_time_; }

  // True while the writer is writing and the input has not been marked finished.
  bool isReadyForMoreMediaData() const;
  // False when the sample was not taken (not ready, wrong kind, outside the session, an encoder
  // failure, which also fails the writer).
  bool appendSampleBuffer(const AssetWriterSample& sample);
  void markAsFinished();
  bool finished() const;

 private:
  friend class AssetWriter;
  AssetWriterInput(MediaType type, AssetWriterAudioSettings audio, AssetWriterVideoSettings video)
      : type_(type), audio_(audio), video_(video) {}

  const MediaType type_;
  const AssetWriterAudioSettings audio_;
  const AssetWriterVideoSettings video_;
  bool real_time_ = false;
  mutable std::mutex mutex_;
  std::weak_ptr<AssetWriter> writer_;
  int index_ = -1;  // the writer's track index
  bool finished_ = false;
};

}  // namespace platform::media
