#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/media/capture_device.h"
#include "platform/media/capture_sample_buffer.h"

namespace platform::media {

// Notifications a capture session posts on the default notification center, with the session as
// object. Interruptions carry {"reason": code}; runtime errors {"code": code, "description": text}.
inline constexpr const char* kCaptureSessionWasInterruptedNotification = "CaptureSessionWasInterruptedNotification";
inline constexpr const char* kCaptureSessionInterruptionEndedNotification = "CaptureSessionInterruptionEndedNotification";
inline constexpr const char* kCaptureSessionRuntimeErrorNotification = "CaptureSessionRuntimeErrorNotification";
inline constexpr const char* kCaptureSessionDidStartRunningNotification = "CaptureSessionDidStartRunningNotification";
inline constexpr const char* kCaptureSessionDidStopRunningNotification = "CaptureSessionDidStopRunningNotification";
// Interruption reasons.
enum CaptureSessionInterruptionReason : int {
  kCaptureInterruptionVideoDeviceNotAvailableInBackground = 1,
  kCaptureInterruptionAudioDeviceInUseByAnotherClient = 2,
  kCaptureInterruptionVideoDeviceInUseByAnotherClient = 3,
  kCaptureInterruptionVideoDeviceNotAvailableWithMultipleForegroundApps = 4,
};
// The runtime error after which the media services were reset (recoverable by a restart).
inline constexpr int kCaptureErrorMediaServicesWereReset = -11819;

class CaptureVideoDataOutput;

class CaptureVideoDataOutputSampleBufferDelegate {
 public:
  virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
  // On the output's delegate queue.
  virtual void captureOutput(CaptureVideoDataOutput* output,
                             const std::shared_ptr<CaptureSampleBuffer>& sampleBuffer) = 0;
};

// The output's link to its input. The orientation turns the buffers: the device's landscape
// pictures come turned a quarter for portrait (1) and upside down (2), as they are for
// landscape (3, 4).
class CaptureConnection {
 public:
  bool isVideoOrientationSupported() const { return true; }
  void setVideoOrientation(int64_t orientation) { orientation_ = orientation; }
  int64_t videoOrientation() const { return orientation_.load(); }

 private:
  std::atomic<int64_t> orientation_{1};
};

// Delivers the session's pictures, as NV12 sample buffers, to a delegate on a queue.
class CaptureVideoDataOutput {
 public:
  CaptureVideoDataOutput() = default;
  void setVideoPixelFormat(uint32_t fourcc) { pixelFormat_ = fourcc; }
  uint32_t videoPixelFormat() const { return pixelFormat_.load(); }
  void setAlwaysDiscardsLateVideoFrames(bool discard) { discardsLate_ = discard; }
  bool alwaysDiscardsLateVideoFrames() const { return discardsLate_.load(); }
  void setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                               std::shared_ptr<dispatch::DispatchQueue> queue);
  CaptureConnection& connection() { return connection_; }

  // From the session's device thread.
  void deliver(const CaptureDeviceFrame& frame);

 private:
  std::atomic<uint32_t> pixelFormat_{kCapturePixelFormat420f};
  std::atomic<bool> discardsLate_{true};
  CaptureConnection connection_;
  std::mutex mutex_;
  std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate_;
  std::shared_ptr<dispatch::DispatchQueue> queue_;
};

// The device input of a session.
class CaptureDeviceInput {
 public:
  // nullptr (with an error) without a device.
  static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<CaptureDevice> device,
                                                                   std::string* error);
  const std::shared_ptr<CaptureDevice>& device() const { return device_; }

 private:
  explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : device_(std::move(device)) {}
  std::shared_ptr<CaptureDevice> device_;
};

// Runs one camera input into one video output. Configuration changes between begin and commit
// take effect at the commit; a running session restarts the stream when its input changes.
// Thread-safe; notifications are posted on the calling thread.
class CaptureSession {
 public:
  CaptureSession() = default;
  ~CaptureSession();

  void setSessionPreset(std::string preset) { preset_ = std::move(preset); }
  std::string sessionPreset() const { return preset_; }
  void setUsesApplicationAudioSession(bool uses) { usesApplicationAudioSession_ = uses; }

  bool canAddOutput(const std::shared_ptr<CaptureVideoDataOutput>& output) const;
  void addOutput(const std::shared_ptr<CaptureVideoDataOutput>& output);
  bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
  void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
  void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;

  void beginConfiguration();
  void commitConfiguration();

  // Posts the did-start notification only once the camera streams.
  void startRunning();
  void stopRunning();
  bool isRunning() const;

  // Events of the platform: the camera taken away and given back, a runtime error.
  void interrupt(int reason);
  void endInterruption();
  void reportRuntimeError(int code, const std::string& description);

 private:
  void restartStreamLocked();  // with mutex_ held
  void stopStreamLocked();

  mutable std::recursive_mutex mutex_;
  std::string preset_;
  bool usesApplicationAudioSession_ = true;
  std::shared_ptr<CaptureVideoDataOutput> output_;
  std::vector<std::shared_ptr<CaptureDeviceInput>> inputs_;
  std::shared_ptr<CaptureDevice> streaming_;
  int configurationDepth_ = 0;
  bool running_ = false;
  bool interrupted_ = false;
};

}  // namespace platform::media
