/*
 * Sets the default capture and encoder formats; only "video" gets an encoder entry here.
 */
#include "sdk/MirelRtcRoom/model/RtcParameterSettings.h"

RtcParameterSettings::RtcParameterSettings() {
  videoCaptureParams.videoWidth = 360;
  videoCaptureParams.videoHeight = 640;
  videoCaptureParams.videoFps = 15;

  RtcVideoEncodeParams encode;
  encode.videoWidth = 360;
  encode.videoHeight = 640;
  encode.videoFps = 15;
  // Gives 30 at 15 fps; computed once, so a later change of videoFps does not move it.
  encode.gopSize = encode.videoFps * 2;
  encode.videoBitrate = 800;
  encode.videoMinBitrate = 200;
  encode.videoCodecType = 0;
  videoEncodeParams.emplace(kRtcMediaTargetVideo, encode);
}
