/*
 * Decodes one JPEG image per call and passes the picture to the callback before decode() returns,
 * with no session or thread of its own. The mutex guards only the callback; the remembered size
 * serves only to log changes.
 */
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderJPEG.h"

#include "engine/rtc_base/logging.h"
#include "platform/media/jpeg_image_coder.h"

void MCloudRTCVideoDecoderJPEG::setCallback(MCloudRTCVideoDecoderCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = std::move(callback);
}

int MCloudRTCVideoDecoderJPEG::releaseDecoder() {
  setCallback(nullptr);
  return MCloudRTCVideoCodecStatusOk;
}

int MCloudRTCVideoDecoderJPEG::decode(const MCloudRTCEncodedImage& encodedImage, bool,
                                      const std::shared_ptr<MCloudRTCCodecSpecificInfo>&, int64_t) {
  if (encodedImage.encodedWidth != width_ || encodedImage.encodedHeight != height_) {
    width_ = encodedImage.encodedWidth;
    height_ = encodedImage.encodedHeight;
    RTC_LOG(LS_INFO) << "encodeImage size changed! " << width_ << "x" << height_;
  }
  std::shared_ptr<platform::media::PixelBuffer> picture;
  // A null buffer leaves picture null and takes the same failure path as bytes that do not decode.
  if (encodedImage.buffer) picture = platform::media::JpegImageCoder::Decode(*encodedImage.buffer);
  if (!picture) {
    RTC_LOG(LS_WARNING) << "JPEG frame decode failed.";
    return MCloudRTCVideoCodecStatusError;
  }
  MCloudRTCVideoDecoderCallback callback;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy lets the callback run unlocked, so it can replace itself or release the decoder.
    callback = callback_;
  }
  // Checked after decoding, so bad bytes report an error even when no callback is set.
  if (!callback) return MCloudRTCVideoCodecStatusNoOutput;
  MCloudRTCVideoFrame frame;
  frame.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(std::move(picture));
  frame.rotation = webrtc::kVideoRotation_0;
  frame.timeStamp = static_cast<int32_t>(encodedImage.timeStamp);
  callback(frame);
  return MCloudRTCVideoCodecStatusOk;
}
