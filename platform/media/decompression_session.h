#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/media/codec_worker.h"
#include "platform/media/pixel_buffer.h"
#include "platform/media/pixel_buffer_pool.h"
#include "platform/media/sample_buffer.h"
#include "platform/media/video_toolbox_status.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace platform::media {

// An H.264 decompression session over libavcodec's decoder (VideoToolbox's place). Takes AVCC
// samples of one format description; decodes in order on the session's own thread, where
// the output callback fires with NV12 images from the session's pool, or with a status and no
// image when a frame cannot be decoded.
class VTDecompressionSession {
 public:
  using OutputCallback =
      std::function<void(std::shared_ptr<void> frame_context, int32_t status, uint32_t info_flags,
                         std::shared_ptr<PixelBuffer> image, MediaTime presentation_time)>;

  static int32_t Create(std::shared_ptr<const VideoFormatDescription> format,
                        OutputCallback callback,
                        std::shared_ptr<VTDecompressionSession>* session_out);
  ~VTDecompressionSession();

  bool CanAcceptFormatDescription(const VideoFormatDescription& format) const;
  // Synchronous unless `decode_flags` asks for asynchronous decompression.
  int32_t DecodeFrame(std::shared_ptr<SampleBuffer> sample, uint32_t decode_flags,
                      std::shared_ptr<void> frame_context);
  int32_t WaitForAsynchronousFrames();
  void Invalidate();

 private:
  VTDecompressionSession(std::shared_ptr<const VideoFormatDescription> format,
                         OutputCallback callback);
  void DecodeOnWorker(std::shared_ptr<SampleBuffer> sample, std::shared_ptr<void> ctx);
  void Deliver(AVFrame* frame);

  const std::shared_ptr<const VideoFormatDescription> format_;
  const OutputCallback callback_;
  std::mutex mutex_;
  bool invalid_ = false;

  // Worker only.
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool sent_parameter_sets_ = false;
  std::map<int64_t, std::pair<std::shared_ptr<void>, MediaTime>> pending_;
  int64_t next_id_ = 0;
  std::unique_ptr<PixelBufferPool> pool_;

  std::unique_ptr<CodecWorker> worker_;
};

}  // namespace platform::media
