/*
 * Turns H.263 pictures into video frames through an asynchronous platform decompression session.
 * decode() builds a format description from the image's size, renews the session when that format
 * changes, and submits the picture. The result comes back in decompressionOutput() on the
 * session's thread, which passes a frame to the callback or stores a failure in error_ for the
 * next decode() to report. The process-wide discard count is shared by all instances, while mutex_
 * guards the callback alone.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH263.h"

#include "engine/rtc_base/logging.h"
#include "platform/dispatch/dispatch_queue.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecInfo.h"
#include "engine/sdk/components/video_codec/nalu_rewriter.h"

namespace vt = platform::media;

namespace {

// Travels with the picture through the session as an opaque pointer, so the output side can stamp
// the frame without a lookup.
struct FrameDecodeParams {
  uint32_t timestamp = 0;
};

// Shared by every H.263 decoder: pictures still to be dropped.
std::atomic<int32_t>& DiscardCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

}  // namespace

std::shared_ptr<MCloudRTCVideoDecoderH263> MCloudRTCVideoDecoderH263::init() {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because weak_from_this() feeds the session callback.
  return std::shared_ptr<MCloudRTCVideoDecoderH263>(new MCloudRTCVideoDecoderH263());
}

// The count is set, not added to: two decoders made in a row leave 2 pictures to drop, not 4.
MCloudRTCVideoDecoderH263::MCloudRTCVideoDecoderH263() { DiscardCount() = kDiscardedFrames; }

MCloudRTCVideoDecoderH263::~MCloudRTCVideoDecoderH263() {
  destroyDecompressionSession();
  videoFormat_.reset();
  DiscardCount() = kDiscardedFrames;
}

int MCloudRTCVideoDecoderH263::startDecodeWithNumberOfCores(int) { return MCloudRTCVideoCodecStatusOk; }

void MCloudRTCVideoDecoderH263::setCallback(MCloudRTCVideoDecoderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoDecoderH263::releaseDecoder() {
  // The session is drained while the callback is still set, so pictures in flight can still be
  // delivered before it is cleared.
  destroyDecompressionSession();
  videoFormat_.reset();
  setCallback(nullptr);
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoDecoderH263::decode(const MCloudRTCEncodedImage& encodedImage, bool,
                                      const std::shared_ptr<MCloudRTCCodecSpecificInfo>&, int64_t) {
  // Reading the stored error also clears it, so one asynchronous failure costs one refused
  // picture, and the call after that decodes again.
  if (error_.exchange(0) != 0) {
    RTC_LOG(LS_WARNING) << "Last frame decode failed.";
    return MCloudRTCVideoCodecStatusError;
  }
  if (!encodedImage.buffer || encodedImage.buffer->empty()) return MCloudRTCVideoCodecStatusError;
  auto format = vt::VideoFormatDescription::Create(vt::VideoCodecFourCC::kH263, encodedImage.encodedWidth,
                                                   encodedImage.encodedHeight);
  if (!format) {
    RTC_LOG(LS_ERROR) << "Failed to create video format description.";
    return MCloudRTCVideoCodecStatusError;
  }
  if (!videoFormat_ || !videoFormat_->Equals(*format)) {
    videoFormat_ = format;
    // videoFormat_ must be assigned first, because the reset creates the session from it.
    if (int rc = resetDecompressionSession(); rc != MCloudRTCVideoCodecStatusOk) return rc;
  }
  std::shared_ptr<vt::SampleBuffer> sample;
  const auto& bytes = *encodedImage.buffer;
  if (!webrtc::H263BufferToCMSampleBuffer(bytes.data(), bytes.size(), videoFormat_, &sample)) {
    return MCloudRTCVideoCodecStatusError;
  }
  sample->not_sync = encodedImage.frameType != MCloudRTCFrameType::MCloudRTCFrameTypeVideoFrameKey;
  auto params = std::make_shared<FrameDecodeParams>();
  params->timestamp = encodedImage.timeStamp;
  // A missing session is reported as an invalid one, so the retry below also covers a session that
  // could not be created earlier.
  auto submit = [&] {
    return session_ ? session_->DecodeFrame(sample, vt::kVTDecodeFrame_EnableAsynchronousDecompression,
                                            std::make_shared<FrameDecodeParams>(*params))
                    : vt::kVTInvalidSessionErr;
  };
  int32_t status = submit();
  // The reset runs only for these two statuses, and the picture is submitted at most once more.
  if ((status == vt::kVTInvalidSessionErr || status == vt::kVTVideoDecoderMalfunctionErr) &&
      resetDecompressionSession() == MCloudRTCVideoCodecStatusOk) {
    RTC_LOG(LS_INFO) << "Failed to decode frame with code: " << status
                     << " retrying decode after decompression session reset";
    status = submit();
  }
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to decode frame with code: " << status;
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoDecoderH263::resetDecompressionSession() {
  destroyDecompressionSession();
  if (!videoFormat_) return MCloudRTCVideoCodecStatusOk;
  // The decoder owns the session, so a strong reference in its callback would form a cycle. Once
  // destruction has begun, lock() fails and late pictures are ignored.
  std::weak_ptr<MCloudRTCVideoDecoderH263> weak = weak_from_this();
  const int32_t status = vt::VTDecompressionSession::Create(
      videoFormat_,
      [weak](std::shared_ptr<void> params, int32_t st, uint32_t, std::shared_ptr<vt::PixelBuffer> image,
             vt::MediaTime) {
        auto self = weak.lock();
        if (!self) return;
        self->decompressionOutput(params, st, std::move(image));
        // The owner may let the decoder go meanwhile: it must not end on its session's own worker.
        platform::dispatch::DispatchQueue::Global()->Async([self = std::move(self)] {});
      },
      &session_);
  if (status != vt::kVTNoErr) {
    RTC_LOG(LS_ERROR) << "Failed to create decompression session: " << status;
    destroyDecompressionSession();
    return MCloudRTCVideoCodecStatusError;
  }
  return MCloudRTCVideoCodecStatusOk;
}

void MCloudRTCVideoDecoderH263::destroyDecompressionSession() {
  if (!session_) return;
  session_->WaitForAsynchronousFrames();
  session_->Invalidate();
  session_.reset();
}

void MCloudRTCVideoDecoderH263::decompressionOutput(const std::shared_ptr<void>& rawParams, int32_t status,
                                                    std::shared_ptr<vt::PixelBuffer> image) {
  if (status != vt::kVTNoErr || !image) {
    // A missing picture without an error status still needs a nonzero code, since zero in error_
    // means no failure.
    error_ = status != vt::kVTNoErr ? status : vt::kVTVideoDecoderBadDataErr;
    RTC_LOG(LS_ERROR) << "Failed to decode frame. Status: " << status;
    return;
  }
  // Takes one from the count atomically, as several session threads may compete; a failed exchange
  // reloads left. From 2, the first picture sees 2 and the second sees 1, and both are dropped;
  // the third sees 0 and goes on. Failed pictures returned above and use up nothing.
  int32_t left = DiscardCount().load();
  while (left > 0 && !DiscardCount().compare_exchange_weak(left, left - 1)) {
  }
  if (left > 0) return;
  auto params = std::static_pointer_cast<FrameDecodeParams>(rawParams);
  MCloudRTCVideoFrame frame;
  frame.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(std::move(image));
  frame.rotation = webrtc::kVideoRotation_0;
  frame.timeStamp = static_cast<int32_t>(params ? params->timestamp : 0);
  MCloudRTCVideoDecoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    callback = callback_;
  }
  if (callback) callback(frame);
}
