// The signal channel's reader on any text from the server, in the standard and the pruned mode,
// before and after a login answer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"

namespace {

struct Channels {
  std::shared_ptr<RtcSignalChannelMS> standard;
  std::shared_ptr<RtcSignalChannelMS> pruned;
};

std::shared_ptr<RtcSignalChannelMS> makeChannel(bool pruned) {
  auto data = RtcRoomClientData::initSDKWithAppID("app", std::string("token"));
  data->updateUserId(1, "fuzz", "room");
  data->signalChannelMode = 2;  // no keep-alive timer
  auto settings = std::make_shared<RTCSettingContext>();
  settings->setEnablePruneSignal(pruned);
  auto channel = RtcSignalChannelMS::create();
  // No transport: the reader is driven directly and nothing is sent.
  channel->setTransportMaker([](const RtcSignalOptions&) { return nullptr; });
  channel->setupWithURL(*RtcServerUrl::Parse("udp://127.0.0.1:1/janus"), {}, data, settings);
  return channel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Channels* channels = [] {
    MCloudRTCSetLogSink([](MCloudRTCLoggingSeverity, const std::string&) {});
    auto* c = new Channels{makeChannel(false), makeChannel(true)};
    c->standard->onMessage(
        R"({"janus":"setuped","data":{"ptype":"publisher","room":1,"session_id":2,"handle_id":3}})");
    platform::dispatch::RunLoop::runPending();
    return c;
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  channels->standard->onMessage(text);
  channels->pruned->onMessage(text);
  // Every publisher answer adds the own user again; keep the lists from growing across inputs.
  channels->standard->setRtcRoomUserList({});
  channels->pruned->setRtcRoomUserList({});
  // A fresh channel sees the text before any login answer.
  auto fresh = makeChannel(false);
  fresh->onMessage(text);
  fresh.reset();
  while (platform::dispatch::RunLoop::runPending() > 0) {
  }
  return 0;
}
