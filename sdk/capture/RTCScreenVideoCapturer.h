#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sdk/MirelRtcRoom/model/MRTCScreenShareParams.h"
#include "sdk/capture/MirelVideoCapturer.h"

class RTCScreenVideoCapturer;
class RTCSettingContext;
struct RtcParameterSettings;

// A screen capturer's failure: its own code and a description.
struct RTCScreenCaptureError {
  int32_t code = 0;
  std::string message;
};

// Receiver of a screen capturer's results. A capturer may call from any thread; the SDK's receiver
// moves the call to the main queue.
class RTCScreenVideoCapturerDelegate {
 public:
  virtual ~RTCScreenVideoCapturerDelegate() = default;
  // No error: capture is running and frames are flowing.
  virtual void rtcScreenVideoCapturerDidStartCompleted(RTCScreenVideoCapturer& capturer,
                                                       const std::optional<RTCScreenCaptureError>& error) = 0;
  // Capture ended, on request (no error) or by a failure.
  virtual void rtcScreenVideoCapturerDidStopped(RTCScreenVideoCapturer& capturer,
                                                const std::optional<RTCScreenCaptureError>& error) = 0;
};

// A screen-capture plug-in: a video capturer with a kind, a state and the two results.
class RTCScreenVideoCapturer : public MirelVideoCapturer {
 public:
  // 1 and 2: in-application capture; 3: system-wide capture driven from the host application.
  virtual int64_t captureType() const = 0;
  // 0: not capturing.
  virtual int64_t captureState() const = 0;
  virtual void enableLog(bool enable) = 0;
  virtual void updateScreenShareParams(const MRTCScreenShareParams& params) = 0;
  // Held weakly.
  virtual void setDelegate(std::weak_ptr<RTCScreenVideoCapturerDelegate> delegate) = 0;
  virtual std::shared_ptr<RTCScreenVideoCapturerDelegate> delegate() const = 0;
};

// The protocol of the plug-in "RTCScreenAppCapturer": capture of the application's screen.
class RTCScreenAppCapturer : public RTCScreenVideoCapturer {};

// The protocol of the plug-in "RTCScreenSystemHostCapturer": system-wide capture, the host
// application's side. The host hands the extension what it needs to join as the screen's user.
class RTCScreenSystemHostCapturer : public RTCScreenVideoCapturer {
 public:
  virtual void setupSystemScreenShareAppGroup(const std::string& appGroup, const std::string& appID,
                                              const std::string& token, const std::string& roomName,
                                              int64_t userId, std::shared_ptr<RtcParameterSettings> paramSettings,
                                              std::shared_ptr<RTCSettingContext> settings) = 0;
};
