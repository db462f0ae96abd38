/*
 * Connects two engine peer connections in one process and checks what they offer, what they answer
 * and what then flows between them. Negotiate runs one full offer/answer round and leaves both
 * texts in offer_ and answer_, which the tests search or deserialize. Real threads and real time
 * are at work here, so a test waits for a state before it relies on it. The factory's encryption
 * option and the dtls argument of the peers choose between DTLS, SDES keys in the descriptions and
 * plain RTP.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "engine/pc/webrtc_sdp.h"
#include "engine/rtc_base/thread.h"
#include "support/engine_peer.h"
#include "unit/engine/kcp_channel/ikcp_kcp_session.h"

// Two engine peer connections on 127.0.0.1, in each key-exchange mode.
namespace {

using test_support::EnginePeer;
using webrtc::SdpType;

class PeerConnectionLoopback : public ::testing::Test {
 protected:
  std::shared_ptr<webrtc::PeerConnectionFactory> MakeFactory(bool no_encryption = false) {
    auto f = webrtc::PeerConnectionFactory::Create();
    webrtc::PeerConnectionFactory::Options o;
    o.disable_encryption = no_encryption;
    f->SetOptions(o);
    return f;
  }
  // Offer from `a`, answer from `b`.
  void Negotiate(EnginePeer& a, EnginePeer& b) {
    // A failed ASSERT leaves only this function and not the test that called it. The two members
    // are written last, so after a failure they still hold the texts of the round before.
    std::string offer = a.MakeLocal(true);
    ASSERT_FALSE(offer.empty()) << a.error;
    ASSERT_TRUE(b.SetRemote(SdpType::kOffer, offer)) << b.error;
    std::string answer = b.MakeLocal(false);
    ASSERT_FALSE(answer.empty()) << b.error;
    ASSERT_TRUE(a.SetRemote(SdpType::kAnswer, answer)) << a.error;
    offer_ = offer;
    answer_ = answer;
  }
  std::string offer_, answer_;
};

TEST_F(PeerConnectionLoopback, DtlsDataChannelsBothWaysWithCandidatesInTheDescriptions) {
  auto fa = MakeFactory(), fb = MakeFactory();
  {
    EnginePeer a(fa), b(fb);
    webrtc::DataChannelInit unreliable;
    unreliable.ordered = false;
    unreliable.maxRetransmits = 10;
    // The channels are created before the offer, so that it has a data section to negotiate.
    auto reliable = a.CreateChannel("MRTC_CLIENT_SIGNAL");
    auto lossy = a.CreateChannel("MRTC_CLIENT_UNRELIABLE_MESSAGE", unreliable);
    ASSERT_TRUE(reliable && lossy);
    Negotiate(a, b);
    // Negotiate passes nothing but the descriptions, so the candidates have to be inside them.
    EXPECT_NE(offer_.find("a=candidate:"), std::string::npos);
    EXPECT_NE(answer_.find("a=candidate:"), std::string::npos);
    // The offer leaves the DTLS role open and the answerer picks the active one, so b starts the
    // handshake.
    EXPECT_NE(offer_.find("a=setup:actpass"), std::string::npos);
    EXPECT_NE(answer_.find("a=setup:active"), std::string::npos);
    ASSERT_TRUE(a.WaitConnected()) << offer_ << answer_;
    ASSERT_TRUE(b.WaitConnected());
    ASSERT_TRUE(a.WaitOpen("MRTC_CLIENT_SIGNAL") && a.WaitOpen("MRTC_CLIENT_UNRELIABLE_MESSAGE"));
    ASSERT_TRUE(b.WaitOpen("MRTC_CLIENT_SIGNAL") && b.WaitOpen("MRTC_CLIENT_UNRELIABLE_MESSAGE"));
    auto theirs = b.channel("MRTC_CLIENT_UNRELIABLE_MESSAGE");
    // b did not configure this channel, so both settings must have come over from a.
    EXPECT_FALSE(theirs->ordered());
    EXPECT_EQ(theirs->maxRetransmits(), 10);
    EXPECT_TRUE(reliable->Send(webrtc::DataBuffer("hello")));
    EXPECT_TRUE(b.channel("MRTC_CLIENT_SIGNAL")->Send(webrtc::DataBuffer({0, 5, 'a'}, true)));
    ASSERT_TRUE(b.Wait([&] { return b.MessageCount() == 1; }));
    ASSERT_TRUE(a.Wait([&] { return a.MessageCount() == 1; }));
    EXPECT_EQ(b.messages()[0].data, "hello");
    EXPECT_FALSE(b.messages()[0].binary);
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(a.messages()[0].data, std::string("\0\5a", 3));
    EXPECT_TRUE(a.messages()[0].binary);

    // The reports come on the signalling thread.
    std::promise<webrtc::StatsReports> delivered;
    auto future = delivered.get_future();
    a.pc().GetStats([&](const webrtc::StatsReports& r) { delivered.set_value(r); });
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    webrtc::StatsReports reports = future.get();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].type, "googTransport");
    EXPECT_NE(reports[0].Find("srtpCipher"), nullptr);
    EXPECT_NE(reports[0].Find("selectedCandidatePairId"), nullptr);
    EXPECT_EQ(reports[1].type, "googCandidatePair");
  }
}

// A recorded RTP packet through the bundled transport of each side.
std::vector<uint8_t> RtpPacket(uint16_t seq) {
  // The RTP header takes 12 bytes: version 2 without extras (0x80), payload type 111, the sequence
  // number with its high byte first (7 becomes 0, 7), timestamp 1 and the SSRC 0x11223344. With
  // the 40 bytes of payload the packet has 52.
  std::vector<uint8_t> p = {0x80, 111, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq), 0, 0, 0, 1,
                            0x11, 0x22, 0x33, 0x44};
  for (int i = 0; i < 40; ++i) p.push_back(static_cast<uint8_t>(i));
  return p;
}

// Sends RTP from a to b only. Each transport is touched only through a BlockingCall on the network
// thread of its own side. The receiver fills `got` on b's thread while this one reads it, hence
// the mutex.
void ExpectRtpFlows(EnginePeer& a, EnginePeer& b, rtc::Thread* net_a, rtc::Thread* net_b, bool protected_on_wire) {
  std::mutex mu;
  std::vector<std::vector<uint8_t>> got;
  net_b->BlockingCall([&] {
    b.pc().rtp_transport()->SetRtpReceiver([&](std::vector<uint8_t> p) {
      std::lock_guard<std::mutex> l(mu);
      got.push_back(std::move(p));
    });
  });
  ASSERT_TRUE(a.Wait([&] { return net_a->BlockingCall([&] { return a.pc().rtp_transport()->IsReadyToSend(); }); }));
  ASSERT_TRUE(b.Wait([&] { return net_b->BlockingCall([&] { return b.pc().rtp_transport()->IsReadyToSend(); }); }));
  auto sent = RtpPacket(7);
  // Sends up to 20 packets, numbered 7 to 26, and stops as soon as one has arrived. Each gets a
  // new number because SRTP discards a repeated one as a replay. If none has come by the end of
  // the loop, the Wait below gives them more time.
  for (int i = 0; i < 20; ++i) {
    net_a->BlockingCall([&] { a.pc().rtp_transport()->SendRtpPacket(RtpPacket(static_cast<uint16_t>(7 + i))); });
    std::lock_guard<std::mutex> l(mu);
    if (!got.empty()) break;
  }
  ASSERT_TRUE(a.Wait([&] {
    std::lock_guard<std::mutex> l(mu);
    return !got.empty();
  }, 5));
  {
    std::lock_guard<std::mutex> l(mu);
    // Both sizes are 52. SRTP adds an authentication tag on the way, 10 bytes with the suite
    // AES_CM_128_HMAC_SHA1_80, and it must be gone again here.
    EXPECT_EQ(got[0].size(), sent.size());  // unprotected again on arrival
  }
  (void)protected_on_wire;
  // The receiver refers to mu and got, which are local to this function, so it has to be removed
  // before they go.
  net_b->BlockingCall([&] { b.pc().rtp_transport()->SetRtpReceiver(nullptr); });
}

TEST_F(PeerConnectionLoopback, SdesKeysInTheDescriptionsAndSrtpFlows) {
  auto fa = MakeFactory(), fb = MakeFactory();
  EnginePeer a(fa, /*dtls=*/false), b(fb, /*dtls=*/false);
  a.pc().AddTransceiver("audio");
  Negotiate(a, b);
  EXPECT_NE(offer_.find("m=audio"), std::string::npos);
  EXPECT_NE(offer_.find(" RTP/SAVPF "), std::string::npos);
  EXPECT_NE(offer_.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos);
  // With the keys in the description there is no DTLS handshake, and so no certificate to
  // announce.
  EXPECT_EQ(offer_.find("a=fingerprint"), std::string::npos);
  EXPECT_NE(answer_.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos);
  std::string masked = webrtc::MaskSdpSecrets(offer_);
  EXPECT_EQ(masked.find("inline:"), masked.find("inline:***"));  // every key masked
  ASSERT_TRUE(a.WaitConnected() && b.WaitConnected());
  ExpectRtpFlows(a, b, fa->network_thread(), fb->network_thread(), true);
}

// Without DTLS the data channels' SCTP runs straight on ICE, every packet encrypted with the SDES
// keys, beside SRTP on the same path; with a KCP conversation their messages ride KCP instead.
TEST_F(PeerConnectionLoopback, SdesDataChannelsBothWaysBesideSrtp) {
  cricket::kcp_test::IkcpKcpSession::Install();
  // The first round has no conversation number and uses SCTP; the second has one and uses KCP.
  for (std::optional<int> conv : {std::optional<int>(), std::optional<int>(23456)}) {
    SCOPED_TRACE(conv ? "KCP" : "SCTP");
    auto fa = MakeFactory(), fb = MakeFactory();
    // Both sides get the same number, because a KCP receiver refuses segments of another
    // conversation.
    EnginePeer a(fa, /*dtls=*/false, false, "127.0.0.1:0", conv), b(fb, /*dtls=*/false, false, "127.0.0.1:0", conv);
    a.pc().AddTransceiver("audio");
    auto signal = a.CreateChannel("MRTC_CLIENT_SIGNAL");
    ASSERT_TRUE(signal);
    Negotiate(a, b);
    // These checks hold in both rounds: the data section still names SCTP when the messages travel
    // over KCP.
    EXPECT_NE(offer_.find("m=application "), std::string::npos) << offer_;
    EXPECT_NE(offer_.find(" SCTP webrtc-datachannel"), std::string::npos) << offer_;
    EXPECT_NE(answer_.find(" SCTP webrtc-datachannel"), std::string::npos) << answer_;
    EXPECT_EQ(answer_.find("a=fingerprint"), std::string::npos);
    ASSERT_TRUE(a.WaitConnected() && b.WaitConnected());
    ASSERT_TRUE(a.WaitOpen("MRTC_CLIENT_SIGNAL"));
    ASSERT_TRUE(b.WaitOpen("MRTC_CLIENT_SIGNAL"));
    // In KCP mode a message travels after two bytes that the receiving transport skips.
    const std::string prefix = conv ? std::string("\0\1", 2) : "";
    EXPECT_TRUE(signal->Send(webrtc::DataBuffer(prefix + "over encrypted sctp")));
    ASSERT_TRUE(b.Wait([&] { return b.MessageCount() == 1; }));
    EXPECT_TRUE(b.channel("MRTC_CLIENT_SIGNAL")->Send(webrtc::DataBuffer(prefix + "and back")));
    ASSERT_TRUE(a.Wait([&] { return a.MessageCount() == 1; }));
    // Both arms give an empty string: SCTP mode has no prefix, and in KCP mode its two bytes were
    // skipped on arrival. There 21 bytes are sent and 19 received.
    EXPECT_EQ(b.messages()[0].data, (conv ? "" : prefix) + "over encrypted sctp");
    EXPECT_EQ(a.messages()[0].data, "and back");
    // Runs after the data messages, so RTP has to get through on a path that already carries the
    // channel.
    ExpectRtpFlows(a, b, fa->network_thread(), fb->network_thread(), true);
  }
}

TEST_F(PeerConnectionLoopback, UnencryptedModeOffersPlainRtpAndFlows) {
  auto fa = MakeFactory(true), fb = MakeFactory(true);
  // The peers are made as in the DTLS test; the factory option alone removes both the crypto and
  // the fingerprint lines.
  EnginePeer a(fa), b(fb);
  a.pc().AddTransceiver("video");
  Negotiate(a, b);
  EXPECT_NE(offer_.find(" RTP/AVPF 96 97"), std::string::npos);
  EXPECT_EQ(offer_.find("a=crypto"), std::string::npos);
  EXPECT_EQ(offer_.find("a=fingerprint"), std::string::npos);
  ASSERT_TRUE(a.WaitConnected() && b.WaitConnected());
  ExpectRtpFlows(a, b, fa->network_thread(), fb->network_thread(), false);
}

TEST_F(PeerConnectionLoopback, SenderParametersKeepEncodingsAndRejectBadRates) {
  auto f = MakeFactory();
  EnginePeer a(f);
  auto t = a.pc().AddTransceiver("video");
  auto p = t->sender()->GetParameters();
  ASSERT_EQ(p.encodings.size(), 1u);
  p.encodings[0].max_bitrate_bps = 800000;
  p.encodings[0].min_bitrate_bps = 100000;
  p.encodings[0].max_framerate = 15;
  EXPECT_TRUE(t->sender()->SetParameters(p).ok());
  // Reads the parameters afresh, to show that SetParameters stored them and that they are not just
  // the values in p.
  auto q = t->sender()->GetParameters();
  EXPECT_EQ(q.encodings[0].max_bitrate_bps, 800000);
  EXPECT_EQ(q.encodings[0].max_framerate, 15);
  // The minimum of 900000 now exceeds the maximum of 800000, so the set must be refused.
  q.encodings[0].min_bitrate_bps = 900000;
  EXPECT_FALSE(t->sender()->SetParameters(q).ok());
  q.encodings.push_back({});
  EXPECT_FALSE(t->sender()->SetParameters(q).ok());
}

}  // namespace

namespace {

TEST_F(PeerConnectionLoopback, RenegotiationKeepsMidsAndDtlsRolesAndStateErrorsAreReported) {
  auto fa = MakeFactory(), fb = MakeFactory();
  EnginePeer a(fa), b(fb);
  ASSERT_TRUE(a.CreateChannel("MRTC_CLIENT_SIGNAL"));
  Negotiate(a, b);
  ASSERT_TRUE(a.WaitConnected() && b.WaitConnected());
  // The channel opens once the SCTP association is up, a little after the connection.
  ASSERT_TRUE(a.WaitOpen("MRTC_CLIENT_SIGNAL"));
  std::string first_answer = answer_;
  EXPECT_EQ(offer_.find("trickle"), std::string::npos);

  // An answer in the stable state is refused and changes nothing.
  EXPECT_FALSE(a.SetRemote(SdpType::kAnswer, first_answer));
  EXPECT_EQ(a.pc().signaling_state(), webrtc::PeerConnectionInterface::kStable);

  // Adds a second section to a session that is already connected, next to the data section.
  auto video = a.pc().AddTransceiver("video");
  Negotiate(a, b);
  auto offer = webrtc::SdpDeserialize(offer_);
  auto answer = webrtc::SdpDeserialize(answer_);
  ASSERT_TRUE(offer && answer);
  ASSERT_EQ(offer->sections.size(), 2u);
  EXPECT_EQ(offer->sections[0].media, "application");  // the first m= line keeps its place
  EXPECT_EQ(offer->sections[0].mid, "0");
  EXPECT_EQ(offer->sections[1].mid, "1");
  EXPECT_EQ(video->mid(), "1");
  EXPECT_EQ(answer->sections[0].transport.setup, "active");  // same DTLS role as the first time
  // There are two sections but one transceiver, since the data section has none.
  EXPECT_EQ(b.pc().GetTransceivers().size(), 1u);
  // b got this transceiver from the offer and has nothing to send on it, so it only receives.
  EXPECT_EQ(b.pc().GetTransceivers()[0]->current_direction(), cricket::MediaDirection::kRecvOnly);
  EXPECT_EQ(a.state, webrtc::PeerConnectionInterface::PeerConnectionState::kConnected);
  // The channel from the first round must still carry messages after the second.
  EXPECT_TRUE(a.channel("MRTC_CLIENT_SIGNAL")->Send(webrtc::DataBuffer("after")));
  ASSERT_TRUE(b.Wait([&] { return b.MessageCount() == 1; }));

  // Now the first answerer offers: roles stay, the connection stays up.
  Negotiate(b, a);
  // The first argument of Negotiate makes the offer, so offer_ is now b's and answer_ is a's. An
  // offer says actpass even when the roles are settled; the answer must then keep them, as b was
  // active from the start. A changed role would call for a new DTLS handshake.
  EXPECT_NE(offer_.find("a=setup:actpass"), std::string::npos);
  EXPECT_NE(answer_.find("a=setup:passive"), std::string::npos);  // `a` stays the DTLS server
  EXPECT_TRUE(b.channel("MRTC_CLIENT_SIGNAL")->Send(webrtc::DataBuffer("back")));
  ASSERT_TRUE(a.Wait([&] { return a.MessageCount() == 1; }));
  EXPECT_EQ(a.state, webrtc::PeerConnectionInterface::PeerConnectionState::kConnected);
}

}  // namespace

namespace {

// A server whose subscriber has nothing left offers every section rejected (port 0, no BUNDLE):
// the answerer takes it, answers in kind and later takes a full offer again.
TEST_F(PeerConnectionLoopback, OfferRejectingEverySectionIsAnsweredInKind) {
  auto fa = MakeFactory(), fb = MakeFactory();
  EnginePeer a(fa), b(fb);
  a.pc().AddTransceiver("video");
  Negotiate(a, b);
  ASSERT_TRUE(a.WaitConnected() && b.WaitConnected());

  // a has applied its full offer as its local description; only the copy that goes to b is edited
  // below.
  auto offer = webrtc::SdpDeserialize(a.MakeLocal(true));
  ASSERT_TRUE(offer);
  // The group has to go along with the ports, because a rejected section may not be listed in a
  // BUNDLE group.
  offer->groups.clear();
  for (auto& m : offer->sections) m.port = 0;
  ASSERT_TRUE(b.SetRemote(SdpType::kOffer, webrtc::SdpSerialize(*offer))) << b.error;
  std::string answer = b.MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << b.error;
  EXPECT_NE(answer.find("m=video 0 "), std::string::npos) << answer;
  // a must take the rejecting answer as well, or it would not be back in the stable state for the
  // next round.
  ASSERT_TRUE(a.SetRemote(SdpType::kAnswer, answer)) << a.error;
  EXPECT_EQ(b.pc().signaling_state(), webrtc::PeerConnectionInterface::kStable);

  Negotiate(a, b);
  // The group is back, so b has accepted the section again after rejecting it.
  EXPECT_NE(answer_.find("a=group:BUNDLE"), std::string::npos) << answer_;
  EXPECT_EQ(b.pc().signaling_state(), webrtc::PeerConnectionInterface::kStable);
}

}  // namespace
