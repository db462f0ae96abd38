/*
 * Converts an encoded frame between the engine's type and the platform layer's, field by field, in
 * both directions.
 */
#include "engine/sdk/components/video_codec/MCloudRTCEncodedImage.h"

// timingFlagsInvalid is not taken from the native image and keeps its default of true.
MCloudRTCEncodedImage::MCloudRTCEncodedImage(const webrtc::EncodedImage& native)
    : buffer(native.buffer()),
      encodedWidth(static_cast<int32_t>(native._encodedWidth)),
      encodedHeight(static_cast<int32_t>(native._encodedHeight)),
      timeStamp(native.Timestamp()),
      captureTimeMs(native.capture_time_ms_),
      ntpTimeMs(native.ntp_time_ms_),
      frameType(static_cast<MCloudRTCFrameType>(native._frameType)),
      rotation(native.rotation_),
      contentType(native.content_type_),
      qp(native.qp_),
      flvPtsMs(native.flv_pts_ms),
      ssrc(native.ssrc()) {}

webrtc::EncodedImage MCloudRTCEncodedImage::nativeEncodedImage() const {
  webrtc::EncodedImage image;
  // Without a buffer the image keeps its default payload, while the other fields are still filled
  // in.
  if (buffer) image.SetEncodedData(*buffer);
  image._encodedWidth = static_cast<uint32_t>(encodedWidth);
  image._encodedHeight = static_cast<uint32_t>(encodedHeight);
  image.SetTimestamp(timeStamp);
  image.capture_time_ms_ = captureTimeMs;
  image.ntp_time_ms_ = ntpTimeMs;
  // The type crosses by number in both directions, so the values 0, 3 and 4 of MCloudRTCFrameType
  // must stay equal to those of webrtc::VideoFrameType.
  image._frameType = static_cast<webrtc::VideoFrameType>(frameType);
  image.rotation_ = rotation;
  image.content_type_ = contentType;
  image.qp_ = qp;
  return image;
}
