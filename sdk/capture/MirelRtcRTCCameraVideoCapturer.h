#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/timer_source.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/capture_device.h"
#include "platform/media/capture_session.h"
#include "sdk/capture/MirelCameraController.h"
#include "sdk/capture/MirelVideoCapturer.h"

// The SDK's camera source: runs a capture session on the front or back camera, picks the device
// format nearest to the wanted size, applies the wanted rate and the output orientation, and
// delivers every picture to its capture delegate (the target's RTCCaptureController). While the
// camera is taken away and the background-push mode asks for it, it keeps the video alive with
// black or repeated frames; it restarts the session after runtime errors.
// Start, stop, switch, orientation and recovery run on the engine dispatcher's capture-session
// queue, in order; pictures arrive on `frameQueue`, where the controller's whole chain runs.
// Camera controls come from the main queue.
class MirelRtcRTCCameraVideoCapturer
    : public MirelVideoCapturer,
      public MirelCameraController,
      public platform::media::CaptureVideoDataOutputSampleBufferDelegate,
      public std::enable_shared_from_this<MirelRtcRTCCameraVideoCapturer> {
 public:
  using CaptureDevice = platform::media::CaptureDevice;
  using CaptureDeviceFormat = platform::media::CaptureDeviceFormat;
  using CompletionHandler = std::function<void(const std::optional<std::string>& error)>;

  // nullptr when the session does not take the video output ("Video data output unsupported.").
  static std::shared_ptr<MirelRtcRTCCameraVideoCapturer> init();
  static std::shared_ptr<MirelRtcRTCCameraVideoCapturer> initWithCaptureSession(
      std::shared_ptr<platform::media::CaptureSession> captureSession);
  ~MirelRtcRTCCameraVideoCapturer() override;

  static std::vector<std::shared_ptr<CaptureDevice>> captureDevices();
  static std::vector<CaptureDeviceFormat> supportedFormatsForDevice(const std::shared_ptr<CaptureDevice>& device);
  static uint32_t preferredOutputPixelFormat() { return platform::media::kCapturePixelFormat420f; }
  // The pixel formats the engine's pixel buffers take.
  static const std::vector<uint32_t>& supportedPixelFormats();

  // The device of the list for a position: the last match wins, the first device when none does.
  static std::shared_ptr<CaptureDevice> deviceForPosition(const std::vector<std::shared_ptr<CaptureDevice>>& devices,
                                                          platform::media::CaptureDevicePosition position);
  // The format nearest to `resolution` (long side first), ties going to the preferred pixel format.
  static std::optional<CaptureDeviceFormat> formatForResolution(const std::vector<CaptureDeviceFormat>& formats,
                                                                CaptureSize resolution);
  // The largest maximum rate of the format, truncated.
  static int frameRateForFormat(const CaptureDeviceFormat& format);

  // MirelMediaCapturer
  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) override;
  void startCapture() override;
  void stopCapture() override { stopCaptureWithCompletionHandler(nullptr); }

  // MirelVideoCapturer
  int32_t fps() const override { return fps_.load(); }
  void setFps(int32_t fps) override { fps_ = fps; }
  CaptureSize resolution() const override;
  void setResolution(CaptureSize resolution) override;
  CaptureSize outputCropSize() const override;
  void setOutputCropSize(CaptureSize size) override;

  // MirelCameraController
  void startCamera() override {}
  void stopCamera() override {}
  void switchCamera() override;
  void setCameraPosition(bool front) override;
  bool usingFrontCamera() const override { return cameraFace_.load(); }
  void setCameraFocusPoint(CapturePoint point) override;
  void setCameraExposurePoint(CapturePoint) override {}
  void setTorchOn(bool) override {}
  void setOutputVideoMirrored(bool) override {}
  bool enableAutoUpdateOrientation() const override { return enableAutoUpdateOrientation_.load(); }
  void setEnableAutoUpdateOrientation(bool enable) override;
  int64_t outputOrientation() const override { return outputOrientation_.load(); }
  void setOutputOrientation(int64_t orientation) override;

  void startCaptureWithDevice(std::shared_ptr<CaptureDevice> device, std::optional<CaptureDeviceFormat> format,
                              int64_t fps, CompletionHandler completionHandler = nullptr);
  void stopCaptureWithCompletionHandler(CompletionHandler completionHandler);

  // 0 off, 1 black frames, 2 repeat the last picture.
  void setVideoBgPushMode(int64_t mode) { videoBgPushMode_ = mode; }
  int64_t videoBgPushMode() const { return videoBgPushMode_.load(); }

  // CaptureVideoDataOutputSampleBufferDelegate, on frameQueue.
  void captureOutput(platform::media::CaptureVideoDataOutput* output,
                     const std::shared_ptr<platform::media::CaptureSampleBuffer>& sampleBuffer) override;

  const std::shared_ptr<platform::dispatch::DispatchQueue>& frameQueue() const { return frameQueue_; }
  const std::shared_ptr<platform::media::CaptureSession>& captureSession() const { return captureSession_; }
  std::shared_ptr<CaptureDevice> currentDevice() const;
  bool isRunning() const { return isRunning_.load(); }
  bool willBeRunning() const { return willBeRunning_.load(); }
  bool hasRetriedOnFatalError() const { return hasRetriedOnFatalError_.load(); }
  bool interrupted() const { return interrupted_.load(); }
  bool cameraFace() const { return cameraFace_.load(); }
  std::shared_ptr<RtcVideoFrame> lastFrame() const;
  std::optional<CaptureDeviceFormat> format() const;
  int64_t orientation() const { return orientation_.load(); }
  uint32_t outputPixelFormat() const { return outputPixelFormat_.load(); }
  std::shared_ptr<MirelVideoCapturerDelegate> captureDelegate() const { return captureDelegate_.lock(); }

 private:
  explicit MirelRtcRTCCameraVideoCapturer(std::shared_ptr<platform::media::CaptureSession> session);
  bool setupCaptureSession();
  void registerObservers();

  // On the capture-session queue.
  void updateDeviceCaptureFormat(const CaptureDeviceFormat& format, int64_t fps);
  void reconfigureCaptureSessionInput();
  void updateOrientation();
  void updateVideoDataOutputPixelFormat(const CaptureDeviceFormat& format);
  void queueOrientationUpdate();
  // The face's device, its format and rate, as a start uses them.
  void chooseCapture(std::shared_ptr<CaptureDevice>* device, std::optional<CaptureDeviceFormat>* format,
                     int64_t* fps);

  void handleInterruption(const platform::foundation::Notification& n);
  void handleInterruptionEnded();
  void handleRuntimeError(const platform::foundation::Notification& n);
  void handleFatalError();
  void handleNonFatalError();
  void repeatLastFrame(double interval);

  const std::shared_ptr<platform::media::CaptureSession> captureSession_;
  const std::shared_ptr<platform::media::CaptureVideoDataOutput> videoDataOutput_;
  const std::shared_ptr<platform::dispatch::DispatchQueue> frameQueue_;
  const std::shared_ptr<platform::dispatch::Clock> clock_;
  std::vector<platform::foundation::NotificationCenter::Token> observers_;

  std::atomic<uint32_t> outputPixelFormat_{platform::media::kCapturePixelFormat420f};
  std::atomic<int32_t> skipFrames_{0};
  std::atomic<uint64_t> lastTime_{0};
  std::atomic<int64_t> orientation_{1};
  std::atomic<bool> generatingOrientationNotifications_{false};
  std::atomic<bool> hasRetriedOnFatalError_{false};
  std::atomic<bool> isRunning_{false};
  std::atomic<bool> willBeRunning_{false};
  std::atomic<bool> enableAutoUpdateOrientation_{true};
  std::atomic<bool> cameraFace_{true};
  std::atomic<bool> interrupted_{false};
  std::atomic<int32_t> fps_{0};
  std::atomic<int64_t> outputOrientation_{1};
  std::atomic<int64_t> videoBgPushMode_{0};

  mutable std::mutex mutex_;  // the fields below
  std::optional<CaptureDeviceFormat> format_;
  std::shared_ptr<CaptureDevice> currentDevice_;
  std::weak_ptr<MirelVideoCapturerDelegate> captureDelegate_;
  std::shared_ptr<RtcVideoFrame> lastFrame_;
  CaptureSize resolution_;
  CaptureSize outputCropSize_;
  std::shared_ptr<platform::dispatch::TimerSource> repeatTimer_;
};
