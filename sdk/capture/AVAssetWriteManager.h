#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/media/asset_writer.h"
#include "platform/media/media_time.h"
#include "platform/media/pixel_buffer.h"

// Writes video frames to an MPEG-4 file (H.264 Baseline, a quarter turn clockwise as the track's
// transform) and, when stopped, saves the file to the user's photo album. An application tool:
// nothing in the SDK creates one. Appends, the start and the finish run on its own serial queue;
// the calls may come from any thread.
class AVAssetWriteManager : public std::enable_shared_from_this<AVAssetWriteManager> {
 public:
  // The writer and its video input at `path`; a writer that cannot be made leaves nothing to
  // write (every append is ignored).
  static std::shared_ptr<AVAssetWriteManager> initWithURL(const std::string& path, int32_t width, int32_t height);
  ~AVAssetWriteManager();

  // The first append starts writing, with the session at its time; a failed append stops and
  // destroys the writer. Null buffers are ignored.
  void appendSampleBuffer(std::shared_ptr<platform::media::PixelBuffer> buffer, platform::media::MediaTime time);
  // Only while writing: finishes the file and then saves it to the photo album.
  void stopWrite();
  // Drops the writer, its input and the path.
  void destroyWrite();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool canWrite() const;
  std::string videoUrl() const;
  const platform::media::AssetWriterVideoSettings& videoCompressionSettings() const { return videoCompressionSettings_; }
  // The album copy of the last finished file (empty before).
  std::string savedPath() const;

 private:
  AVAssetWriteManager(int32_t width, int32_t height);

  const int32_t width_;
  const int32_t height_;
  platform::media::AssetWriterVideoSettings videoCompressionSettings_;
  const std::shared_ptr<platform::dispatch::DispatchQueue> writeQueue_;
  mutable std::mutex mutex_;
  bool canWrite_ = false;
  std::shared_ptr<platform::media::AssetWriter> assetWriter_;
  std::shared_ptr<platform::media::AssetWriterInput> assetWriterVideoInput_;
  std::string videoUrl_;
  std::string savedPath_;
};
