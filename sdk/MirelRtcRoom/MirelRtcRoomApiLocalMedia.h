#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/MirelRtcRoom/MirelRtcApiAudioFrameDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcApiRenderDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalDeviceDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioSessionDelegate.h"
#include "sdk/MirelRtcRoom/model/MRTCScreenShareParams.h"

namespace platform::media {
class PixelBuffer;
}

class MCloudRTCAudioSessionDelegate;
class MCloudRTCExternalAudioPlayerDeviceDelegate;
class MCloudRTCExternalAudioProcessDeviceDelegate;
class MCloudRTCExternalAudioRecordDeviceDelegate;
class MCloudRTCVideoTrack;
class MRTCMediaRecorder;
class MirelMediaCapturer;
class MirelRtcRoomApiCore;
class MirelVideoCapturer;
class RTCCaptureController;
class RTCExtensionFactory;
class RTCExtensionObject;
class RTCLocalVideoView;
class RTCRemoteVideoView;
class RTCSettingContext;
class RTCVideoBufferNode;
class RtcExternalVideoRender;
struct RtcParameterSettings;

// The facade's local-media side: the media device (audio-session set-up, camera capturer and
// camera controller), the capture controllers and application capturers by media target, the
// custom video node, the recorder, the preview and remote views, external renderers and the screen
// capturer. The facade decides what happens and in which order; this object does it to the media
// objects. One per facade, used on the main thread. The base does nothing (no local media); the
// facade installs the SDK's own (RTCVideoViewLocalMedia) unless a maker is set already.
class MirelRtcRoomApiLocalMedia {
 public:
  using Maker = std::function<std::shared_ptr<MirelRtcRoomApiLocalMedia>()>;
  static void setMaker(Maker maker);
  static std::shared_ptr<MirelRtcRoomApiLocalMedia> make();
  static bool hasMaker();

  virtual ~MirelRtcRoomApiLocalMedia() = default;

  // The facade that owns this object (held weakly): the receiver of the views' render reports,
  // the renderer adapters' received-video reports and the screen capturer's results.
  virtual void setFacade(std::weak_ptr<MirelRtcRoomApiCore> facade) {}

  // --- media device and audio session ---
  // The media device as a delegate of the shared audio session (null: none).
  virtual std::shared_ptr<MCloudRTCAudioSessionDelegate> mediaDeviceAudioSessionDelegate() {
    return nullptr;
  }
  // The handler gets the name of every audio-session failure notification.
  virtual void configAudioSessionNotificationWithHandler(
      std::function<void(const std::string& name)> handler) {}
  // Reconfigures the audio session; the completion (may be empty) runs when it is done.
  virtual void configAudioSessionWithOverride(uint64_t portOverride, bool enableRecord,
                                              bool enableStereo, bool mixWithOthers,
                                              double sampleRate, std::function<void()> completion) {}
  // Overrides the audio output port; false with a description on failure.
  virtual bool overrideOutputAudioPort(uint64_t portOverride, std::string* error) { return true; }
  virtual bool isSpeakerOn() { return false; }
  virtual void setAudioRecordDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> delegate) {}
  virtual void setAudioSessionDelegate(std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> d) {}
  // Sets the platform session's mode; false with a description on failure.
  virtual bool setAudioSessionMode(const std::string& mode, std::string* error) { return true; }

  // --- camera ---
  virtual bool hasCameraCapturer() { return false; }
  virtual void startCameraCapture() {}
  virtual void stopCameraCapture() {}
  // Stops the camera capturer and lets the media device forget it.
  virtual void dropCameraCapturer() {}
  virtual bool hasCameraController() { return false; }
  virtual bool cameraUsingFrontCamera() { return true; }
  virtual void cameraSwitch() {}
  virtual void cameraSetFocusPoint(double x, double y) {}
  virtual void cameraSetEnableAutoUpdateOrientation(bool enable) {}
  virtual void cameraSetOutputOrientation(int64_t orientation) {}

  // --- capturers and capture controllers by media target ---
  virtual void setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer,
                                const std::string& mediaTarget) {}
  virtual void removeMediaCapturer(const std::string& mediaTarget) {}
  virtual bool hasCaptureController(const std::string& mediaTarget) { return false; }
  virtual void stopCaptureController(const std::string& mediaTarget) {}
  // Forgets the controller without stopping it.
  virtual void removeCaptureController(const std::string& mediaTarget) {}
  virtual void stopAllCaptureControllers() {}
  virtual void setCustomVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) {}
  // The application capturer registered for the target when it conforms to MirelMediaCapturer.
  virtual std::shared_ptr<MirelMediaCapturer> customCapturerForMediaTarget(
      const std::string& mediaTarget) {
    return nullptr;
  }
  struct CaptureSetup {
    std::shared_ptr<RTCExtensionFactory> extFactory;
    bool enableBeauty = false;
    bool enableVideoProcess = false;
    int64_t localUserId = 0;
  };
  // The session made a capturer and its controller. For "video": the previous camera capturer
  // and "video" controller are stopped and dropped, the capturer becomes the media device's
  // camera (and camera controller when it is one), the preview takes its camera face, the
  // controller gets the preview, the plug-in factory, beauty, the custom node and video
  // processing, in that order, and a running recording moves to it. For every target: the
  // controller is stored under the target and started (one it replaces for another capturer is
  // stopped first).
  virtual void didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                                 std::shared_ptr<RTCCaptureController> controller,
                                 const std::string& mediaTarget, const CaptureSetup& setup) {}

  // --- preview ---
  virtual void setLocalVideoView(std::shared_ptr<RTCLocalVideoView> view) {}
  virtual void setPreviewEnabled(bool enabled) {}
  virtual void setPreviewCameraFace(bool front) {}

  // --- remote views and external renderers ---
  // Takes the view's render reports: its rendered frames go to the recorder's mix (when a
  // recorder exists) under the view's user id.
  virtual void attachRemoteView(const std::shared_ptr<RTCRemoteVideoView>& view) {}
  // statsDelegate: whether the facade takes the renderer's received-video reports.
  virtual void bindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                         const std::shared_ptr<RTCRemoteVideoView>& view, int64_t userId,
                         bool statsDelegate, bool recorderSource) {}
  virtual void unbindTrack(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                           const std::shared_ptr<RTCRemoteVideoView>& view, int64_t userId,
                           bool recorderSource) {}
  virtual void addExternalRender(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                 std::weak_ptr<MirelRtcApiRenderDelegate> delegate,
                                 int64_t userId, bool statsDelegate) {}
  virtual void removeExternalRender(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                                    int64_t userId) {}
  virtual void resetExternalRenders() {}
  // false: the view cannot take snapshots. Otherwise the completion runs with the image or null.
  virtual bool snapshotPreview(std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) {
    return false;
  }
  virtual bool hasPreview() { return false; }
  virtual bool snapshotRemoteView(const std::shared_ptr<RTCRemoteVideoView>& view,
                                  std::function<void(std::shared_ptr<platform::media::PixelBuffer>)> c) {
    return false;
  }

  // --- recorder ---
  virtual bool hasRecorder() { return false; }
  virtual bool recorderIsRecording() { return false; }
  virtual std::shared_ptr<MRTCMediaRecorder> recorder() { return nullptr; }
  // Creates the recorder on first call with the plug-in factory; it becomes the PCM receiver.
  virtual std::shared_ptr<MRTCMediaRecorder> getOrCreateRecorder(
      std::shared_ptr<RTCExtensionFactory> extFactory) {
    return nullptr;
  }
  virtual void destroyRecorder() {}
  virtual void recorderMuteCameraSource(bool mute) {}
  // Detaches the recorder from the camera controller and the local user from its mix.
  virtual void detachRecorderFromCamera(int64_t localUserId) {}

  // --- external audio adapters ---
  // The engine-side device over the application's device (the delegate is asked for it).
  virtual std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> makeExternalRecord(
      std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
    return nullptr;
  }
  virtual std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> makeExternalPlayer(
      std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
    return nullptr;
  }
  // Over the audio-process plug-in.
  virtual std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> makeExternalProcess(
      std::shared_ptr<RTCExtensionObject> processManager, bool enablePlayStereo) {
    return nullptr;
  }

  // --- screen share ---
  virtual bool hasScreenCapturer() { return false; }
  virtual int64_t screenCaptureState() { return 0; }
  virtual int64_t screenCaptureType() { return 0; }
  virtual void stopScreenCapture() {}
  virtual void updateScreenCapturerParams(const MRTCScreenShareParams& params) {}
  virtual void setScreenCapturerFps(int fps) {}
  virtual void setScreenCapturerResolution(int width, int height) {}
  virtual int screenCapturerFps() { return 0; }
  // Makes the plug-in, sets the facade as its delegate and registers it for "video_screen";
  // false when the plug-in is missing.
  virtual bool startAppScreenCapturer(bool verbose) { return false; }
  virtual bool startSystemScreenHostCapturer(bool verbose, const std::string& appGroup,
                                             const std::string& appId, const std::string& token,
                                             const std::string& roomName, int64_t userId,
                                             std::shared_ptr<RtcParameterSettings> paramSettings,
                                             std::shared_ptr<RTCSettingContext> settings) {
    return false;
  }
};
