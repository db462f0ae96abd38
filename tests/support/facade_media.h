#pragma once

// What headless room facades need in a test process: the virtual clocked audio device in place of
// the sound card, the local media views, and the display link driven at 50 Hz as an application's
// loop would drive it. Main thread; one at a time.

#include <chrono>
#include <memory>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/media/audio_hardware.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/ui/display_link.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"

namespace testing_support {

class FacadeMedia {
 public:
  explicit FacadeMedia(platform::media::VirtualAudioEndpoint::Options audio = {})
      : endpoint_(std::make_shared<platform::media::VirtualAudioEndpoint>(audio)) {
    platform::media::SetAudioHardwareFactory(platform::media::VirtualAudioEndpoint::Factory(endpoint_));
    RTCVideoViewLocalMedia::installIfNone();
    Tick(ticking_);
  }
  ~FacadeMedia() {
    *ticking_ = false;
    platform::media::SetAudioHardwareFactory(nullptr);
  }
  FacadeMedia(const FacadeMedia&) = delete;
  FacadeMedia& operator=(const FacadeMedia&) = delete;

  platform::media::VirtualAudioEndpoint& endpoint() { return *endpoint_; }

 private:
  static void Tick(std::shared_ptr<bool> on) {
    if (!*on) return;
    platform::ui::DisplayLink::shared().fire();
    platform::dispatch::DispatchQueue::Main()->AsyncAfter(std::chrono::milliseconds(20), [on] { Tick(on); });
  }

  std::shared_ptr<platform::media::VirtualAudioEndpoint> endpoint_;
  std::shared_ptr<bool> ticking_ = std::make_shared<bool>(true);
};

}  // namespace testing_support
