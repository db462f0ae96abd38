#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/dispatch/clock.h"
#include "sdk/capture/RTCScreenVideoCapturer.h"

// The Linux screen-capture plug-in, linked in under the name "RTCScreenAppCapturer": captures the
// X11 screen through shared memory at the wanted frame rate and hands NV12 frames to its capture
// delegate (the capture controller), scaled to fit the wanted resolution when one is set.
// Start and stop come from the facade on the main thread; a thread of its own opens the display,
// grabs and delivers (so the controller's chain runs there) and reports the start result; a
// requested stop is reported from stopCapture's caller once the thread has ended.
class RTCScreenAppCapturerX11 : public RTCScreenAppCapturer,
                                public std::enable_shared_from_this<RTCScreenAppCapturerX11> {
 public:
  static constexpr int32_t kErrorNoDisplay = 1001;
  static constexpr int32_t kErrorNoSharedMemory = 1002;
  static constexpr int32_t kErrorUnsupportedScreen = 1003;
  static constexpr int32_t kErrorDisplayLost = 1004;
  static constexpr int32_t kDefaultFps = 15;

  // Makes the class known to the plug-in factory under "RTCScreenAppCapturer" (the
  // application's link-in step), or forgets it.
  static void registerPlugin();
  static void unregisterPlugin();
  // The X display new instances capture; empty (the default): $DISPLAY.
  static void setDisplayName(const std::string& display);

  RTCScreenAppCapturerX11();
  ~RTCScreenAppCapturerX11() override;

  // MirelMediaCapturer.
  void didCreateCaptureDelegate(const std::shared_ptr<MirelMediaCapturerDelegate>& delegate) override;
  void startCapture() override;
  void stopCapture() override;

  // MirelVideoCapturer: changes apply from the next frame. A zero fps captures at 15.
  int32_t fps() const override { return fps_.load(); }
  void setFps(int32_t fps) override { fps_.store(fps); }
  CaptureSize resolution() const override;
  void setResolution(CaptureSize resolution) override;
  CaptureSize outputCropSize() const override;
  void setOutputCropSize(CaptureSize size) override;

  // RTCScreenVideoCapturer: in-application capture (1); state 1 while capturing.
  int64_t captureType() const override { return 1; }
  int64_t captureState() const override { return state_.load(); }
  void enableLog(bool enable) override { log_.store(enable); }
  // The video part: frame rate and size.
  void updateScreenShareParams(const MRTCScreenShareParams& params) override;
  void setDelegate(std::weak_ptr<RTCScreenVideoCapturerDelegate> delegate) override;
  std::shared_ptr<RTCScreenVideoCapturerDelegate> delegate() const override;

 private:
  static void run(std::weak_ptr<RTCScreenAppCapturerX11> weak, std::string display);
  std::shared_ptr<MirelVideoCapturerDelegate> captureDelegate() const;
  void joinThread();

  const std::shared_ptr<platform::dispatch::Clock> clock_;
  std::atomic<int32_t> fps_{0};
  std::atomic<int64_t> state_{0};
  std::atomic<bool> log_{false};

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
  std::thread thread_;
  CaptureSize resolution_;
  CaptureSize outputCropSize_;
  std::weak_ptr<MirelVideoCapturerDelegate> captureDelegate_;
  std::weak_ptr<RTCScreenVideoCapturerDelegate> delegate_;
};
