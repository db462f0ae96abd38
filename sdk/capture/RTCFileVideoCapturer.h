#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/timer_source.h"
#include "platform/foundation/error.h"
#include "platform/media/capture_file_reader.h"
#include "sdk/capture/MirelVideoCapturer.h"

// Plays the first video track of a file from the application's bundle as if it were a camera:
// NV12 frames at the pace of the file's own presentation times, starting again at the end. An
// application registers it as its capturer; nothing in the SDK creates one.
// Starts and reads run on the global queue, one sample at a time; each frame waits on a timer on
// `frameQueue`, where it is delivered (so the capture controller's chain runs there). Frames are
// stamped with the clock's time at delivery.
class RTCFileVideoCapturer : public MirelVideoCapturer, public std::enable_shared_from_this<RTCFileVideoCapturer> {
 public:
  using ErrorBlock = std::function<void(const platform::Error& error)>;
  static constexpr const char* kErrorDomain = "com.mirelrtc.capture.file";
  static constexpr int kErrorAlreadyStarted = 2000;
  static constexpr int kErrorFileNotFound = 2001;

  static std::shared_ptr<RTCFileVideoCapturer> create();
  ~RTCFileVideoCapturer() override;

  // The main bundle's resource directory: the executable's directory unless set.
  static std::string mainBundlePath();
  static void setMainBundlePath(std::optional<std::string> path);

  // "name.extension": looked up as resource `name` of type `extension` in the main bundle.
  void setupFileName(const std::string& fileName);
  std::string fileName() const;
  std::optional<std::string> fileURL() const;

  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) override;
  void startCapture() override { startCapturingWithErrorBlock(nullptr); }
  void startCapturingWithErrorBlock(ErrorBlock errorBlock);
  // Takes effect at the next read: a frame already waiting is still delivered.
  void stopCapture() override;

  int32_t fps() const override { return fps_.load(); }
  void setFps(int32_t fps) override { fps_ = fps; }
  CaptureSize resolution() const override;
  void setResolution(CaptureSize resolution) override;
  CaptureSize outputCropSize() const override;
  void setOutputCropSize(CaptureSize size) override;

  // 0 not started, 1 started, 2 stopped.
  int status() const { return status_.load(); }
  const std::shared_ptr<platform::dispatch::DispatchQueue>& frameQueue() const { return frameQueue_; }

 private:
  RTCFileVideoCapturer();
  void setupReader(const ErrorBlock& errorBlock);
  // `pass` names the reader a read belongs to: reads of an older pass stop, so that a start
  // racing the last read of a stopped pass never runs two passes at once.
  void readNextBuffer(uint64_t pass);
  void publishSampleBuffer(std::shared_ptr<platform::media::CaptureSampleBuffer> sample, uint64_t pass);
  static platform::Error makeError(int code, const std::string& text);

  const std::shared_ptr<platform::dispatch::Clock> clock_;
  const std::shared_ptr<platform::dispatch::DispatchQueue> frameQueue_;
  std::atomic<int> status_{0};
  std::atomic<int32_t> fps_{0};

  mutable std::mutex mutex_;
  std::unique_ptr<platform::media::CaptureFileReader> reader_;
  std::shared_ptr<platform::dispatch::TimerSource> timer_;
  std::optional<std::string> fileURL_;
  std::string fileName_;
  std::weak_ptr<MirelVideoCapturerDelegate> captureDelegate_;
  CaptureSize resolution_;
  CaptureSize outputCropSize_;
  platform::media::MediaTime lastPresentationTime_;
  uint64_t pass_ = 0;
};
