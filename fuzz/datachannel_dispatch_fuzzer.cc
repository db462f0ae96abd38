// The data-channel room protocol's receiving side on arbitrary text, through the facade, with
// every callback bound and a pending request for responses to find.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "cindra_core/source/datachannel_handler/cindra_message.h"
#include "cindra_core/source/log/cindra_log.h"

namespace {

// Builds a message facade with a delegate whose callbacks do nothing, registers one request, feeds
// it the whole input as a single text and destroys it. Facade and delegate are made anew for each
// input, while the log threshold is set once per process.
class NullDelegate : public CindraMessageDelegate {
 public:
  void onSendMessage(int64_t, int64_t, const std::string&) override {}
  void onRemotePublisherList(const std::vector<NSPublisherInfo>&) override {}
  void onRemotePublishingStream(const NSPublisherInfo&) override {}
  void onRemotePublishStreamAuto(int64_t, const std::string&, const std::string&, const std::string&, int32_t) override {}
  void onReceiveUserEvent(const NSUserEvent&) override {}
  void onRemoteUserLeaved(int64_t, const std::string&) override {}
  void onRemoteUserJoined(const NSPublisherInfo&) override {}
  void onReceiveUserBroadcastState(const NSUserState&) override {}
  void onAudioVolumeIndication(const std::vector<NSAudioLevel>&) override {}
  void onReceiveUserCustomMessage(int64_t, int64_t, const std::string&, bool) override {}
  void onMRtcUp(int64_t, const std::string&) override {}
  void onSlowLink(int64_t, bool, const std::string&, const std::string&, int32_t) override {}
  void onShutdown(int64_t, int32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    cindra_set_log_threshold(32);
    return true;
  }();
  (void)quiet;
  // The local shared pointer keeps the delegate alive until the function returns, past destroy().
  auto delegate = std::make_shared<NullDelegate>();
  auto message = CindraMessage::create();
  message->setup(delegate);
  // Has to come before processMessage, so that a response in the input can meet a request that is
  // still waiting.
  message->unsubscribe({NSConfiguredStreamInfo{}}, [](const NSSignalResponse&) {});
  // The length is passed explicitly, so NUL bytes inside the input reach the reader instead of
  // ending the text.
  message->processMessage(std::string(reinterpret_cast<const char*>(data), size));
  message->destroy();
  return 0;
}
