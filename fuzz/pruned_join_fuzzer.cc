// The pruned-mode readers of outside input: the "mrtc_joined" reply and its server values, the
// SDP summary reader, and the data-channel texts that reach the media channel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/dispatch/run_loop.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"
#include "sdk/util/RTCUtilities.h"

namespace {

// Holds the client data and the two channels built on it, made for the first input and reused for
// all later ones. Each input runs as JSON through the join reply and the remote SDP builder, then
// as raw text through the summary reader and the media channel. Clearing the user list and
// draining the run loop end each round.
struct State {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<RtcSignalChannelMS> channel;
  std::shared_ptr<RtcMediaChannel> media;
};

// Client data and settings are filled in before the channels are set up with them, and both
// channels share the same two objects. The State is never freed, as it serves the whole process.
State* makeState() {
  MCloudRTCSetLogSink([](MCloudRTCLoggingSeverity, const std::string&) {});
  auto* s = new State;
  s->data = RtcRoomClientData::initSDKWithAppID("app", std::string("token"));
  s->data->updateUserId(1, "fuzz", "room");
  s->data->signalChannelMode = 2;
  s->data->keyExchangeMethod = 1;
  auto settings = std::make_shared<RTCSettingContext>();
  settings->setEnablePruneSignal(true);
  // A screen share processes data-channel texts on the caller's thread.
  settings->setHasAudio(false);
  settings->setHasVideo(false);
  s->channel = RtcSignalChannelMS::create();
  // Set before setupWithURL and returning null, so this maker never supplies a transport for the
  // URL below.
  s->channel->setTransportMaker([](const RtcSignalOptions&) { return nullptr; });
  s->channel->setupWithURL(*RtcServerUrl::Parse("udp://127.0.0.1:1/janus"), {}, s->data, settings);
  s->media = RtcMediaChannel::create();
  s->media->setupChannel({}, s->data, settings);
  s->media->setSignalChannel(s->channel);
  for (const char* mid : {"0", "2"}) s->media->addAudioTrack(std::make_shared<int>(0), mid);
  for (const char* mid : {"1", "3"}) s->media->addVideoTrack(std::make_shared<int>(0), mid);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static State* state = makeState();
  std::string text(reinterpret_cast<const char*>(bytes), size);
  Json::Value dict = dictionaryWithJSONString(text);
  state->channel->processJoinedMessage(dict);
  const Json::Value& body = RtcSignalJson::member(dict, "data");
  // Each pass writes the key exchange method into the shared client data before building the SDP,
  // so the same reply is tried with all three values; 3 is the last one written.
  for (int64_t method : {1, 2, 3}) {
    state->data->keyExchangeMethod = method;
    state->channel->mockRemoteSdp(1, 1, RtcSignalJson::member(body, "mediaserver"), dict);
  }
  RtcMediaChannel::createSdpParserResult(text, true);
  state->media->processMessage(text);
  state->channel->setRtcRoomUserList({});
  // Repeats until a call runs nothing, because a task may queue another, and work left over would
  // otherwise run during a later input.
  while (platform::dispatch::RunLoop::runPending() > 0) {
  }
  return 0;
}
