/*
 * Negotiates real sessions between the engine and a scripted peer, then checks that channels,
 * codecs and directions come out as agreed on both sides. The fixture starts the peer script and
 * the engine; the scenario methods exchange SDP as JSON commands and events, wait for the
 * connection and send messages each way. The scenarios live in the base class and the subclasses
 * only choose the script, so the data channel ones run against two implementations. Almost every
 * step waits for an event from the peer, and failures print its transcript.
 */
#include <gtest/gtest.h>

#include "support/chromium_peer.h"
#include "engine/pc/media_session.h"
#include "engine/pc/webrtc_sdp.h"
#include "support/engine_peer.h"

// Our peer connection against headless Chromium's, both roles, with the room SDK's data channels.
namespace {

using test_support::ChromiumPeer;
using test_support::EnginePeer;

struct Label {
  const char* name;
  bool reliable;
};
// The six labels the SDK opens, with their reliability (reliable: ordered, no limit; unreliable:
// unordered, 10 retransmissions).
const Label kLabels[] = {{"MRTC_CLIENT_P2P_MESSAGE", true},       {"MRTC_CLIENT_MESSAGE", true},
                         {"MRTC_CLIENT_UNRELIABLE_MESSAGE", false}, {"MRTC_CLIENT_BROADCAST_EVENT", false},
                         {"MRTC_CLIENT_SIGNAL", true},              {"MRTC_CLIENT_P2P_EVENT", true}};

// A reliable channel keeps the default init; the other kind gets both limits that the peer's side
// is later checked against.
webrtc::DataChannelInit InitFor(bool reliable) {
  webrtc::DataChannelInit init;
  if (!reliable) {
    init.ordered = false;
    init.maxRetransmits = 10;
  }
  return init;
}

// A fatal assertion in one of the helpers leaves only that helper, so the scenario calling it
// carries on.
class PeerInterop : public ::testing::Test {
 protected:
  virtual std::string Script() const = 0;
  virtual bool IsChromium() const { return false; }
  void SetUp() override {
    factory_ = webrtc::PeerConnectionFactory::Create();
    chromium_ = std::make_unique<ChromiumPeer>(Script());
    // The script has to report "ready" before the first command is sent.
    ASSERT_TRUE(chromium_->WaitEvent("ready", 60)) << chromium_->Transcript();
    engine_ = std::make_unique<EnginePeer>(factory_);
  }
  void TearDown() override {
    // The engine's peer goes first, while the remote script is still running; factory_ is a member
    // and outlives both.
    engine_.reset();
    chromium_.reset();
  }

  // Waits for a message event on `label` whose `key` field equals `value`: "text" carries a string
  // as it is, "b64" carries binary data in base64.
  bool ChromiumGot(const std::string& label, const std::string& key, const std::string& value) {
    return chromium_
        ->WaitFor([&](const Json::Value& e) {
          return e["event"] == "message" && e["label"] == label && e[key].asString() == value;
        })
        .has_value();
  }

  // Text and binary both ways on `label`: we send, Chromium reports and echoes.
  void ExpectBothWays(const std::string& label) {
    auto ch = engine_->channel(label);
    ASSERT_TRUE(ch) << label;
    std::string text = "hello " + label;
    ASSERT_TRUE(ch->Send(webrtc::DataBuffer(text)));
    // The zero and the 255 would expose a path that cuts at a NUL or treats the bytes as text.
    ASSERT_TRUE(ch->Send(webrtc::DataBuffer({1, 2, 3, 0, 255}, true)));
    EXPECT_TRUE(ChromiumGot(label, "text", text)) << chromium_->Transcript();
    // This is the base64 form of the bytes 1, 2, 3, 0, 255 sent above.
    EXPECT_TRUE(ChromiumGot(label, "b64", "AQIDAP8=")) << chromium_->Transcript();
    EXPECT_TRUE(engine_->Wait([&] {
      // Both flags are worked out afresh from the whole message list on each call, so the two
      // echoes may arrive in either order.
      bool t = false, b = false;
      for (const auto& m : engine_->messages()) {
        if (m.label != label) continue;
        t |= !m.binary && m.data == "echo:" + text;
        // The peer echoes binary data reversed, so 1, 2, 3, 0, 255 returns as 255, 0, 3, 2, 1. The
        // explicit length 5 is needed because the literal contains a NUL that would otherwise end
        // the string after one byte.
        b |= m.binary && m.data == std::string("\xff\0\3\2\1", 5);
      }
      return t && b;
    })) << label << Dump();
  }

  // Lists label, kind and size of what the engine received, without the contents, followed by the
  // peer's transcript.
  std::string Dump() {
    std::string s;
    for (const auto& m : engine_->messages()) s += m.label + (m.binary ? " bin " : " text ") + std::to_string(m.data.size()) + "\n";
    return s + chromium_->Transcript();
  }

  void ExpectChromiumStats() {
    Json::Value cmd;
    cmd["op"] = "stats";
    chromium_->Send(cmd);
    auto stats = chromium_->WaitEvent("stats");
    ASSERT_TRUE(stats);
    // The size checks are fatal because the lines after them index element 0.
    ASSERT_GE((*stats)["transports"].size(), 1u);
    EXPECT_EQ((*stats)["transports"][0]["dtlsState"], "connected");
    EXPECT_EQ((*stats)["transports"][0]["tlsVersion"], "FEFD");  // DTLS 1.2
    ASSERT_GE((*stats)["pairs"].size(), 1u);
    EXPECT_EQ((*stats)["pairs"][0]["state"], "succeeded");
    EXPECT_GT((*stats)["pairs"][0]["bytesReceived"].asInt64(), 0);
  }

  std::shared_ptr<webrtc::PeerConnectionFactory> factory_;
  std::unique_ptr<ChromiumPeer> chromium_;
  std::unique_ptr<EnginePeer> engine_;

 public:

  // The channels are created before the offer is made, so that it already contains a data section.
  // Once connected, each channel is checked on the peer's side, and then the peer opens one
  // towards us.
  void WeOffer() {
  for (const auto& l : kLabels) ASSERT_TRUE(engine_->CreateChannel(l.name, InitFor(l.reliable)));
  std::string offer = engine_->MakeLocal(true);
  ASSERT_FALSE(offer.empty());
  Json::Value cmd;
  cmd["op"] = "answer";
  cmd["sdp"] = offer;
  chromium_->Send(cmd);
  auto answer = chromium_->WaitEvent("answer");
  ASSERT_TRUE(answer) << chromium_->Transcript();
  // An answer with setup:active makes the peer the DTLS client and us the server.
  bool they_client = (*answer)["sdp"].asString().find("a=setup:active") != std::string::npos;
  ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kAnswer, (*answer)["sdp"].asString())) << engine_->error;
  ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
  for (const auto& l : kLabels) {
    auto opened = chromium_->WaitFor([&](const Json::Value& e) { return e["event"] == "open" && e["label"] == l.name; });
    ASSERT_TRUE(opened) << l.name << chromium_->Transcript();
    EXPECT_EQ((*opened)["ordered"].asBool(), l.reliable) << l.name;
    if (!l.reliable) EXPECT_EQ((*opened)["maxRetransmits"].asInt(), 10);
    // We opened these channels, so the ids are ours: if the peer is the client we are the server
    // and must use odd ids such as 1 and 3, otherwise even ones.
    EXPECT_EQ((*opened)["id"].asInt() % 2, they_client ? 1 : 0);  // the DTLS client takes even ids
    ASSERT_TRUE(engine_->WaitOpen(l.name));
    ExpectBothWays(l.name);
  }
  Json::Value open;
  open["op"] = "open";
  open["label"] = "from-chromium";
  open["ordered"] = false;
  open["maxRetransmits"] = 10;
  chromium_->Send(open);
  ASSERT_TRUE(engine_->WaitOpen("from-chromium")) << chromium_->Transcript();
  EXPECT_FALSE(engine_->channel("from-chromium")->ordered());
  ExpectBothWays("from-chromium");
  // The statistics are asked for only when the peer is the browser.
  if (IsChromium()) ExpectChromiumStats();
  }

  // The mirror of WeOffer: the peer names the channels in its "offer" command, and the engine
  // learns of them only through the connection.
  void TheyOffer() {
  Json::Value cmd;
  cmd["op"] = "offer";
  for (const auto& l : kLabels) {
    Json::Value c;
    c["label"] = l.name;
    c["ordered"] = l.reliable;
    if (!l.reliable) c["maxRetransmits"] = 10;
    cmd["channels"].append(c);
  }
  chromium_->Send(cmd);
  auto offer = chromium_->WaitEvent("offer");
  ASSERT_TRUE(offer) << chromium_->Transcript();
  ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kOffer, (*offer)["sdp"].asString())) << engine_->error;
  // Made only after SetRemote, since an answer is built from the remote offer.
  std::string answer = engine_->MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << engine_->error;
  // As the answerer we take the active part and so become the DTLS client.
  EXPECT_NE(answer.find("a=setup:active"), std::string::npos);
  Json::Value set;
  set["op"] = "remote_answer";
  set["sdp"] = answer;
  chromium_->Send(set);
  ASSERT_TRUE(chromium_->WaitEvent("remote_set")) << chromium_->Transcript();
  ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
  for (const auto& l : kLabels) {
    ASSERT_TRUE(engine_->WaitOpen(l.name)) << l.name;
    auto ch = engine_->channel(l.name);
    // The engine never created this channel, so these values show that the peer's settings crossed
    // the wire.
    EXPECT_EQ(ch->ordered(), l.reliable);
    if (!l.reliable) EXPECT_EQ(ch->maxRetransmits(), 10);
    ExpectBothWays(l.name);
  }
  // Opened on the live connection, with no further offer or answer.
  ASSERT_TRUE(engine_->CreateChannel("from-engine"));
  ASSERT_TRUE(engine_->WaitOpen("from-engine"));
  ASSERT_TRUE(chromium_->WaitFor([](const Json::Value& e) { return e["event"] == "open" && e["label"] == "from-engine"; }));
  ExpectBothWays("from-engine");
  if (IsChromium()) ExpectChromiumStats();
  }

  // Chromium offers audio, video (its fake devices) and data; our answer must be one it accepts.
  void TheyOfferMedia() {
    Json::Value cmd;
    cmd["op"] = "offer";
    cmd["media"].append("audio");
    // The order matters: audio becomes section 0 and video section 1, which the index checks below
    // depend on. The data channel adds the third section.
    cmd["media"].append("video");
    Json::Value c;
    c["label"] = "MRTC_CLIENT_SIGNAL";
    cmd["channels"].append(c);
    chromium_->Send(cmd);
    auto offer = chromium_->WaitEvent("offer");
    ASSERT_TRUE(offer) << chromium_->Transcript();
    std::string offer_sdp = (*offer)["sdp"].asString();
    ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kOffer, offer_sdp)) << engine_->error;
    std::string answer = engine_->MakeLocal(false);
    ASSERT_FALSE(answer.empty()) << engine_->error;
    auto o = webrtc::SdpDeserialize(offer_sdp);
    auto a = webrtc::SdpDeserialize(answer);
    ASSERT_TRUE(o && a);
    ASSERT_EQ(a->sections.size(), 3u);
    EXPECT_EQ(a->sections[0].codecs.front().name, "opus");
    EXPECT_EQ(a->sections[0].codecs.front().id, 111);
    // The engine was given nothing to send, so it can only receive what is offered.
    EXPECT_EQ(a->sections[0].GetDirection(), cricket::MediaDirection::kRecvOnly);
    bool h264 = false;
    for (const auto& codec : a->sections[1].codecs) {
      if (!codec.Is("H264")) continue;
      // An answered payload type must be one from the offer, and its H264 parameters must fit that
      // very entry, not just some H264 entry.
      const cricket::Codec* offered = o->sections[1].FindCodec(codec.id);
      ASSERT_TRUE(offered);
      EXPECT_TRUE(webrtc::H264CodecsMatch(*offered, codec));
      h264 = true;
    }
    // Without this flag an answer that had dropped H264 would pass the loop unnoticed.
    EXPECT_TRUE(h264);
    Json::Value set;
    set["op"] = "remote_answer";
    set["sdp"] = answer;
    chromium_->Send(set);
    ASSERT_TRUE(chromium_->WaitEvent("remote_set")) << chromium_->Transcript();
    ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
    ASSERT_TRUE(engine_->WaitOpen("MRTC_CLIENT_SIGNAL"));
    ExpectBothWays("MRTC_CLIENT_SIGNAL");
    // Both transceivers are there, receiving, ready for the media channels.
    auto transceivers = engine_->pc().GetTransceivers();
    ASSERT_EQ(transceivers.size(), 2u);
    EXPECT_EQ(transceivers[0]->current_direction(), cricket::MediaDirection::kRecvOnly);
    // The video receiver must have taken over the stream ids announced in the offer.
    EXPECT_FALSE(transceivers[1]->receiver()->ssrcs().empty());
  }

  // We offer to receive audio and video (the legacy constraints) with a sending video transceiver.
  void WeOfferMedia() {
    // The transceiver is added first, so video is section 0; the audio asked for by the option
    // follows as section 1 and data comes last.
    auto video = engine_->pc().AddTransceiver("video");
    auto p = video->sender()->GetParameters();
    // Set before any negotiation, to show at the end that the limit survives the offer and answer.
    p.encodings[0].max_bitrate_bps = 1000000;
    ASSERT_TRUE(video->sender()->SetParameters(p).ok());
    ASSERT_TRUE(engine_->CreateChannel("MRTC_CLIENT_SIGNAL"));
    webrtc::PeerConnectionInterface::RTCOfferAnswerOptions options;
    options.offer_to_receive_audio = 1;
    std::string offer = engine_->MakeLocal(true, options);
    ASSERT_FALSE(offer.empty());
    Json::Value cmd;
    cmd["op"] = "answer";
    cmd["sdp"] = offer;
    chromium_->Send(cmd);
    auto answer = chromium_->WaitEvent("answer");
    ASSERT_TRUE(answer) << chromium_->Transcript();
    auto a = webrtc::SdpDeserialize((*answer)["sdp"].asString());
    ASSERT_TRUE(a);
    ASSERT_EQ(a->sections.size(), 3u);
    // A zero port in an answer means that the section was rejected.
    EXPECT_NE(a->sections[0].port, 0);  // video accepted
    EXPECT_NE(a->sections[1].port, 0);  // audio accepted
    ASSERT_TRUE(engine_->SetRemote(webrtc::SdpType::kAnswer, (*answer)["sdp"].asString())) << engine_->error;
    ASSERT_TRUE(engine_->WaitConnected()) << chromium_->Transcript();
    ASSERT_TRUE(engine_->WaitOpen("MRTC_CLIENT_SIGNAL"));
    ExpectBothWays("MRTC_CLIENT_SIGNAL");
    // The sender's codec list must be filled in once the answer has been applied.
    EXPECT_FALSE(video->sender()->GetParameters().codecs.empty());
    EXPECT_EQ(video->sender()->GetParameters().encodings[0].max_bitrate_bps, 1000000);
  }
};

class ChromiumPeerConnection : public PeerInterop {
  // The path is joined by literal concatenation, so MRTC_SOURCE_DIR has to be a string literal.
  std::string Script() const override { return MRTC_SOURCE_DIR "/tests/support/chromium_peer.py"; }
  bool IsChromium() const override { return true; }
};
// Keeps the default IsChromium, so the scenarios skip the statistics for this peer.
class AiortcPeerConnection : public PeerInterop {
  std::string Script() const override { return MRTC_SOURCE_DIR "/tests/support/aiortc_peer.py"; }
};

TEST_F(ChromiumPeerConnection, WeOfferOpenTheSixChannelsAndChromiumOpensOne) { WeOffer(); }
TEST_F(ChromiumPeerConnection, ChromiumOffersTheSixChannelsAndWeOpenOne) { TheyOffer(); }
TEST_F(ChromiumPeerConnection, ChromiumOffersAudioVideoAndDataAndAcceptsOurAnswer) { TheyOfferMedia(); }
TEST_F(ChromiumPeerConnection, WeOfferToReceiveAudioAndSendVideoAndChromiumAnswers) { WeOfferMedia(); }
// This peer runs only the two data channel scenarios; the media ones are run against the browser
// alone.
TEST_F(AiortcPeerConnection, WeOfferOpenTheSixChannelsAndAiortcOpensOne) { WeOffer(); }
TEST_F(AiortcPeerConnection, AiortcOffersTheSixChannelsAndWeOpenOne) { TheyOffer(); }

}  // namespace
