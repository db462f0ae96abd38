#pragma once

#include <map>
#include <memory>
#include <string>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"

class MRTCCameraPreviewView;

// The views' part of the facade's local media: the preview, remote views bound to their tracks,
// snapshots, and the capture controllers the session hands over (stored by media target and
// started, the camera's with the preview as its tap). Camera controls, the recorder, external
// audio and screen capture stay the base's (off); a fuller local media derives from this one.
// Main thread.
class RTCVideoViewLocalMedia : public MirelRtcRoomApiLocalMedia {
 public:
  // Makes this the facade's local media unless another one is installed already.
  static void installIfNone();

  void didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                         std::shared_ptr<RTCCaptureController> controller,
                         const std::string& mediaTarget, const CaptureSetup& setup) override;
  bool hasCaptureController(const std::string& mediaTarget) override;
  void stopCaptureController(const std::string& mediaTarget) override;
  void removeCaptureController(const std::string& mediaTarget) override;
  void stopAllCaptureControllers() override;
  bool hasCameraCapturer() override { return camera_ != nullptr; }
  void startCameraCapture() override;
  void stopCameraCapture() override;
  void dropCameraCapturer() override;

  void setLocalVideoView(std::shared_ptr<RTCLocalVideoView> view) override;
  void setPreviewEnabled(bool enabled) override;
  void setPreviewCameraFace(bool front) override;
  bool hasPreview() override;
  bool snapshotPreview(std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) override;

  void bindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                 const std::shared_ptr<RTCRemoteVideoView>& view, int64_t userId,
                 bool statsDelegate, bool recorderSource) override;
  void unbindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                   const std::shared_ptr<RTCRemoteVideoView>& view, int64_t userId,
                   bool recorderSource) override;
  bool snapshotRemoteView(const std::shared_ptr<RTCRemoteVideoView>& view,
                          std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) override;

 protected:
  std::shared_ptr<MRTCCameraPreviewView> preview() const;

 private:
  std::shared_ptr<RTCLocalVideoView> localView_;
  std::shared_ptr<MirelVideoCapturer> camera_;
  std::map<std::string, std::shared_ptr<RTCCaptureController>> controllers_;
};
