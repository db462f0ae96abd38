#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoViewDelegate.h"
#include "sdk/capture/RTCScreenVideoCapturer.h"
#include "sdk/recorder/MRTCMediaRecorderDelegate.h"

class MRTCCameraPreviewView;
class RTCReceivedVideoStatsDelegate;
class MirelRtcRoomMediaDevice;

// The SDK's local media for the facade: the media device (audio session, PCM and session
// delegates, camera controls), the capture controllers the session hands over and the
// application's capturers by media target, the preview, remote views bound to their tracks,
// external renderers, snapshots, the recorder with its taps, and the external audio adapters.
// The screen capturer is the "video_screen" capturer when it is a screen-capture plug-in; this
// object is its delegate and hands its results to the facade on the main queue.
// Made with std::make_shared (the views and the recorder get it weakly as their delegate). Main
// thread; the recorder hands its input over on the thread that starts the recording.
class RTCVideoViewLocalMedia : public MirelRtcRoomApiLocalMedia,
                               public RTCRemoteVideoRenderDelegate,
                               public MRTCMediaRecorderPrivateDelegate,
                               public RTCScreenVideoCapturerDelegate,
                               public std::enable_shared_from_this<RTCVideoViewLocalMedia> {
 public:
  // Makes this the facade's local media unless another one is installed already.
  static void installIfNone();

  RTCVideoViewLocalMedia();
  ~RTCVideoViewLocalMedia() override;

  void setFacade(std::weak_ptr<MirelRtcRoomApiCore> facade) override { facade_ = std::move(facade); }
  const std::shared_ptr<MirelRtcRoomMediaDevice>& mediaDevice() const { return mediaDevice_; }

  // Media device and audio session.
  std::shared_ptr<MCloudRTCAudioSessionDelegate> mediaDeviceAudioSessionDelegate() override;
  void configAudioSessionNotificationWithHandler(
      std::function<void(const std::string& name)> handler) override;
  void configAudioSessionWithOverride(uint64_t portOverride, bool enableRecord, bool enableStereo,
                                      bool mixWithOthers, double sampleRate,
                                      std::function<void()> completion) override;
  bool overrideOutputAudioPort(uint64_t portOverride, std::string* error) override;
  bool isSpeakerOn() override;
  void setAudioRecordDelegate(std::shared_ptr<MirelRtcApiAudioFrameDelegate> delegate) override;
  void setAudioSessionDelegate(std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> d) override;
  bool setAudioSessionMode(const std::string& mode, std::string* error) override;

  // Camera controls.
  bool hasCameraController() override;
  bool cameraUsingFrontCamera() override;
  void cameraSwitch() override;
  void cameraSetFocusPoint(double x, double y) override;
  void cameraSetEnableAutoUpdateOrientation(bool enable) override;
  void cameraSetOutputOrientation(int64_t orientation) override;

  // Application capturers and the custom node.
  void setMediaCapturer(std::shared_ptr<MirelMediaCapturer> capturer,
                        const std::string& mediaTarget) override;
  void removeMediaCapturer(const std::string& mediaTarget) override;
  void setCustomVideoProcessor(std::shared_ptr<RTCVideoBufferNode> processor) override;
  std::shared_ptr<MirelMediaCapturer> customCapturerForMediaTarget(
      const std::string& mediaTarget) override;

  void didCreateCapturer(std::shared_ptr<MirelVideoCapturer> capturer,
                         std::shared_ptr<RTCCaptureController> controller,
                         const std::string& mediaTarget, const CaptureSetup& setup) override;
  bool hasCaptureController(const std::string& mediaTarget) override;
  void stopCaptureController(const std::string& mediaTarget) override;
  void removeCaptureController(const std::string& mediaTarget) override;
  void stopAllCaptureControllers() override;
  bool hasCameraCapturer() override;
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
  void attachRemoteView(const std::shared_ptr<RTCRemoteVideoView>& view) override;
  void addExternalRender(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                         std::weak_ptr<MirelRtcApiRenderDelegate> delegate, int64_t userId,
                         bool statsDelegate) override;
  void removeExternalRender(const std::shared_ptr<MCloudRTCVideoTrack>& track,
                            int64_t userId) override;
  void resetExternalRenders() override;
  size_t externalRenderCount() const { return externalRenders_.size(); }

  // Recorder.
  bool hasRecorder() override { return recorder_ != nullptr; }
  bool recorderIsRecording() override;
  std::shared_ptr<MRTCMediaRecorder> recorder() override { return recorder_; }
  std::shared_ptr<MRTCMediaRecorder> getOrCreateRecorder(
      std::shared_ptr<RTCExtensionFactory> extFactory) override;
  void destroyRecorder() override;
  void recorderMuteCameraSource(bool mute) override;
  void detachRecorderFromCamera(int64_t localUserId) override;

  // External audio.
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> makeExternalRecord(
      std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) override;
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> makeExternalPlayer(
      std::weak_ptr<MirelRtcRoomApiAudioExternalDeviceDelegate> delegate,
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) override;
  std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> makeExternalProcess(
      std::shared_ptr<RTCExtensionObject> processManager, bool enablePlayStereo) override;

  // Screen share: the plug-in is looked up; absent, nothing is registered.
  bool hasScreenCapturer() override { return screenCapturer() != nullptr; }
  int64_t screenCaptureState() override;
  int64_t screenCaptureType() override;
  void stopScreenCapture() override;
  void updateScreenCapturerParams(const MRTCScreenShareParams& params) override;
  void setScreenCapturerFps(int fps) override;
  void setScreenCapturerResolution(int width, int height) override;
  int screenCapturerFps() override;
  bool startAppScreenCapturer(bool verbose) override;
  bool startSystemScreenHostCapturer(bool verbose, const std::string& appGroup,
                                     const std::string& appId, const std::string& token,
                                     const std::string& roomName, int64_t userId,
                                     std::shared_ptr<RtcParameterSettings> paramSettings,
                                     std::shared_ptr<RTCSettingContext> settings) override;

  // RTCRemoteVideoRenderDelegate (main thread): the frame joins the recorder's mix under the
  // view's user.
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView& view,
                                       const std::shared_ptr<RtcVideoFrame>& frame) override;
  // MRTCMediaRecorderPrivateDelegate: the input for the local frames.
  void mrtcMediaRecorder(MRTCMediaRecorder& recorder,
                         std::shared_ptr<RTCVideoBufferInput> videoRecorderReady) override;
  using MRTCMediaRecorderPrivateDelegate::mrtcMediaRecorder;

  // RTCScreenVideoCapturerDelegate, any thread: queued to the facade on the main queue.
  void rtcScreenVideoCapturerDidStartCompleted(RTCScreenVideoCapturer& capturer,
                                               const std::optional<RTCScreenCaptureError>& error) override;
  void rtcScreenVideoCapturerDidStopped(RTCScreenVideoCapturer& capturer,
                                        const std::optional<RTCScreenCaptureError>& error) override;

 protected:
  std::shared_ptr<MRTCCameraPreviewView> preview() const;
  std::shared_ptr<RTCCaptureController> controller(const std::string& mediaTarget) const;

 private:
  // Gives the recorder's input to the camera controller and, for a mixing recording, names the
  // sources of the mix.
  void attachRecorderInput(const std::shared_ptr<RTCVideoBufferInput>& input);
  // The "video_screen" capturer when it is a screen capturer.
  std::shared_ptr<RTCScreenVideoCapturer> screenCapturer() const;
  std::shared_ptr<RTCScreenVideoCapturer> makeScreenPlugin(const char* type, bool verbose);

  std::weak_ptr<MirelRtcRoomApiCore> facade_;
  std::shared_ptr<MirelRtcRoomMediaDevice> mediaDevice_;
  std::shared_ptr<RTCLocalVideoView> localView_;
  // Set where the capturer is made (main, or the "pub" queue in the pruned mode), used on main.
  mutable std::mutex controllersMutex_;
  std::map<std::string, std::shared_ptr<RTCCaptureController>> controllers_;
  std::map<std::string, std::shared_ptr<MirelMediaCapturer>> mediaCapturers_;
  std::shared_ptr<RTCVideoBufferNode> customProcessor_;
  std::map<int64_t, std::shared_ptr<RtcExternalVideoRender>> externalRenders_;
  std::shared_ptr<MRTCMediaRecorder> recorder_;
  int64_t localUserId_ = 0;
  // The facade as the renderers' received-video delegate, or none.
  std::weak_ptr<RTCReceivedVideoStatsDelegate> statsDelegateFor(bool on) const;

  // Remote users with a view that feeds the recorder.
  std::set<int64_t> viewUsers_;
  // The render delegate each attached view had before: drawn frames still reach it.
  std::mutex viewDelegatesMutex_;
  std::map<const RTCRemoteVideoView*, std::weak_ptr<RTCRemoteVideoRenderDelegate>> viewDelegates_;
};
