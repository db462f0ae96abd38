// The forwarding unit against an engine client over loopback: SSRC mapping as the offer declares,
// NACKs answered from the packet history, and the transports' lifetime.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/pc/jsep_transport.h"
#include "engine/pc/webrtc_sdp.h"
#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/ip_address.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/ssl_identity.h"
#include "server/media/RoomdRtcp.h"
#include "server/media/RoomdSdp.h"
#include "server/media/RoomdSfu.h"

namespace {

using namespace std::chrono_literals;

// Feeds RTP into a RoomdSfu through an internal publisher and checks what engine transports
// receive from it over loopback. Receiver plays the subscriber: Answer builds a transport from
// roomd's offer and returns the matching SDP, and incoming packets collect in a list under a
// mutex. Both tests register the publisher, choose the key exchange, take the offer, answer it and
// wait for the connection before they inject anything. Results arrive on other threads, so the
// tests poll with WaitUntil or let a later, visible event prove that earlier ones were handled.
// Receivers must be destroyed before their thread is stopped.
uint32_t Read32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

std::vector<uint8_t> Rtp(int pt, uint16_t seq, uint32_t ssrc, uint8_t fill) {
  // A plain 12-byte header: version 2, no padding, extension or contributing sources, and a fixed
  // timestamp. The marker bit stays clear for payload types below 128.
  std::vector<uint8_t> p = {0x80, static_cast<uint8_t>(pt), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                            0, 0, 0x10, 0, static_cast<uint8_t>(ssrc >> 24), static_cast<uint8_t>(ssrc >> 16),
                            static_cast<uint8_t>(ssrc >> 8), static_cast<uint8_t>(ssrc)};
  // 12 bytes of header and 100 of payload, all set to the fill value so that a packet can be
  // recognised by its content.
  p.resize(112, fill);
  return p;
}

template <class F>
bool WaitUntil(F&& done, std::chrono::milliseconds timeout = 10s) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, in case the condition came true during the final sleep.
  return done();
}

// The video a publisher sends: H.264 on payload type 102, mid "1".
roomd::PublishedTrack H264Track() {
  roomd::PublishedTrack video;
  video.mid = "1";
  video.kind = "video";
  cricket::Codec h264;
  h264.id = 102;
  h264.name = "H264";
  h264.clockrate = 90000;
  h264.SetParam("packetization-mode", "1");
  video.codecs = {h264};
  video.ssrc = 0xabc0;
  return video;
}

// A subscriber's stream of that video, on its mid "0".
RoomMediaPlane::SubscribedStream VideoOf(int64_t publisher) {
  RoomMediaPlane::SubscribedStream stream;
  stream.feedHandle = publisher;
  stream.feedId = 7;
  stream.feedMid = "1";
  stream.mid = "0";
  stream.type = "video";
  return stream;
}

// A receiving engine transport answering roomd's offer (ICE controlling, DTLS client).
class Receiver {
 public:
  Receiver(rtc::Thread* thread, webrtc::KeyExchange mode) : thread_(thread), mode_(mode) {}
  ~Receiver() {
    // The transport is destroyed on the thread it works on, so that thread must still be running
    // at this point.
    thread_->BlockingCall([&] { transport_.reset(); });
  }

  std::string Answer(const std::string& offerText) {
    auto offer = webrtc::SdpDeserialize(offerText);
    if (!offer) return "";
    cricket::IceParameters ice{rtc::CreateRandomString(8), rtc::CreateRandomString(24)};
    bool dtls = mode_ == webrtc::KeyExchange::kDtls;
    std::unique_ptr<rtc::SSLIdentity> identity = dtls ? rtc::SSLIdentity::Create("receiver") : nullptr;
    // The fingerprint is taken here because the identity is moved into the transport further down.
    auto fp = dtls ? rtc::SSLFingerprint::Create("sha-256", identity->certificate()) : std::nullopt;
    // 30 bytes are what AES-128 SRTP needs from SDES: a 16-byte master key and a 14-byte salt.
    std::vector<uint8_t> key(30, 0x5a);
    std::optional<std::vector<uint8_t>> theirKey;
    if (!offer->sections.front().cryptos.empty()) theirKey = roomd::SdesKey(offer->sections.front().cryptos.front());
    std::string out;
    thread_->BlockingCall([&] {
      webrtc::JsepTransport::Events ev;
      // What counts as connected depends on the mode: with DTLS the handshake must be complete,
      // while the other modes have no handshake and are ready once ICE connects.
      ev.dtls_state = [this](webrtc::DtlsTransportState s) {
        if (s == webrtc::DtlsTransportState::kConnected) connected = true;
      };
      ev.ice_state = [this, dtls](cricket::IceTransportState s) {
        if (!dtls && s == cricket::IceTransportState::kConnected) connected = true;
      };
      transport_ = std::make_unique<webrtc::JsepTransport>(thread_, mode_, ice, std::move(identity), std::move(ev));
      transport_->SetRtpReceiver([this](std::vector<uint8_t> p) {
        std::lock_guard<std::mutex> lock(mutex_);
        packets_.push_back(std::move(p));
      });
      // Gathering starts before the answer is built, because the local candidates are copied into
      // it below.
      transport_->StartGathering({rtc::SocketAddress(*rtc::IPAddress::Parse("127.0.0.1"), 0)});
      // The answer is an edited copy of the offer, which keeps mids, codecs and section order as
      // offered. The sender's SSRCs are removed, as this side only receives.
      cricket::SessionDescription a = *offer;
      a.ice_lite = false;
      for (auto& m : a.sections) {
        m.direction = cricket::MediaDirection::kRecvOnly;
        m.ssrcs.clear();
        m.ssrc_groups.clear();
        // "active" announces this side as the DTLS client and has to agree with the SSL_CLIENT
        // role negotiated below.
        m.transport = {ice.ufrag, ice.pwd, {}, dtls ? fp->algorithm : "", dtls ? fp->GetRfc4572Fingerprint() : "",
                       dtls ? "active" : ""};
        // The answer repeats the tag of the crypto line it accepts, but carries this side's own
        // key.
        if (!m.cryptos.empty()) m.cryptos = {roomd::SdesCrypto(m.cryptos.front().tag, key)};
        m.candidates.clear();
        for (const auto& c : transport_->local_candidates()) m.candidates.push_back(cricket::SdpCandidate::FromCandidate(c));
      }
      out = webrtc::SdpSerialize(a);
      cricket::TransportInfo t = offer->EffectiveTransport(offer->sections.front());
      webrtc::JsepTransport::RemoteParameters remote;
      remote.ice = {t.ice_ufrag, t.ice_pwd};
      remote.remote_ice_lite = offer->ice_lite;
      if (dtls) remote.fingerprint = rtc::SSLFingerprint::Parse(t.fingerprint_algorithm + " " + t.fingerprint);
      for (const auto& sc : offer->sections.front().candidates) {
        cricket::Candidate c;
        if (sc.ToCandidate(t.ice_ufrag, t.ice_pwd, &c)) remote.candidates.push_back(c);
      }
      transport_->SetRemote(remote);
      webrtc::JsepTransport::NegotiatedParameters params;
      if (dtls) {
        params.dtls_role = rtc::SSL_CLIENT;
      } else if (theirKey) {
        params.sdes_suite = rtc::kSrtpAes128CmSha1_80;
        // Each direction uses its sender's key: this side sends with the key written into the
        // answer and decrypts with the one from roomd's offer. Swapped, neither side could read
        // the other.
        params.sdes_send_key = key;
        params.sdes_recv_key = *theirKey;
      }
      transport_->Negotiate(params);
    });
    return out;
  }
  void SendRtcp(std::vector<uint8_t> p) {
    thread_->BlockingCall([&] { transport_->SendRtcpPacket(std::move(p)); });
  }
  std::vector<std::vector<uint8_t>> Packets() {
    // Returns a copy, so callers can index it freely while more packets come in.
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
  }
  std::atomic<bool> connected{false};

 private:
  rtc::Thread* thread_;
  webrtc::KeyExchange mode_;
  std::unique_ptr<webrtc::JsepTransport> transport_;
  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> packets_;
};

// By the key exchange the subscriber asked for: DTLS-SRTP, SDES-SRTP, plain RTP.
class RoomdSfuTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RoomdSfuTest, ForwardsWithTheOfferedSsrcAndAnswersNacksFromHistory) {
  RoomdSfu::Options options;
  // A short stall time lets the event for stopped video arrive well within the 3 s waited for it
  // below.
  options.stallMs = 300;
  auto sfu = std::make_shared<RoomdSfu>(options);
  std::mutex eventsMutex;
  std::vector<std::string> events;
  RoomMediaPlane::Events ev;
  ev.webrtcUp = [&](int64_t h, const std::string&) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back("up:" + std::to_string(h));
  };
  ev.media = [&](int64_t h, const std::string& type, bool receiving) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    events.push_back("media:" + std::to_string(h) + ":" + type + ":" + (receiving ? "1" : "0"));
  };
  sfu->setEvents(ev);
  auto saw = [&](const std::string& e) {
    std::lock_guard<std::mutex> lock(eventsMutex);
    return std::find(events.begin(), events.end(), e) != events.end();
  };
  auto thread = rtc::Thread::Create();
  thread->Start();
  const int64_t kPublisher = 10, kSubscriber = 20;
  const roomd::PublishedTrack video = H264Track();
  sfu->addInternalPublisher(kPublisher, {video});

  RoomMediaPlane::SubscribedStream stream = VideoOf(kPublisher);
  const std::string mode = GetParam();
  // Chosen before the offer is made, since the offer's protocol and crypto lines follow from it.
  sfu->setKeyExchange(kSubscriber, mode);
  auto offer = sfu->subscriberOffer(kSubscriber, {stream});
  ASSERT_TRUE(offer);
  auto parsed = webrtc::SdpDeserialize((*offer)["sdp"].asString());
  ASSERT_TRUE(parsed && !parsed->sections[0].ssrcs.empty());
  uint32_t offered = parsed->sections[0].ssrcs[0].ssrc;
  EXPECT_NE(offered, video.ssrc);

  EXPECT_EQ(parsed->sections[0].protocol,
            mode == "dtls" ? "UDP/TLS/RTP/SAVPF" : mode == "sdes" ? "RTP/SAVPF" : "RTP/AVPF");
  EXPECT_EQ(parsed->sections[0].cryptos.size(), mode == "sdes" ? 1u : 0u);
  auto owned = std::make_unique<Receiver>(thread.get(), mode == "dtls"   ? webrtc::KeyExchange::kDtls
                                                        : mode == "sdes" ? webrtc::KeyExchange::kSdes
                                                                         : webrtc::KeyExchange::kNone);
  Receiver& receiver = *owned;
  Json::Value answer;
  answer["type"] = "answer";
  answer["sdp"] = receiver.Answer((*offer)["sdp"].asString());
  ASSERT_TRUE(sfu->subscriberAnswer(kSubscriber, answer));
  ASSERT_TRUE(WaitUntil([&] { return receiver.connected.load(); }));
  // Only the subscriber has a transport; the internal publisher is fed by injectRtp and needs
  // none.
  EXPECT_EQ(sfu->transportCount(), 1u);

  // 103 and 105 are lost on the way to the client (its receive switch is off while they pass).
  for (uint16_t seq = 100; seq < 110; ++seq) {
    bool lost = seq == 103 || seq == 105;
    if (lost) sfu->setReceive(kSubscriber, "0", false);
    sfu->injectRtp(kPublisher, Rtp(102, seq, video.ssrc, uint8_t(seq)));
    if (lost) sfu->setReceive(kSubscriber, "0", true);
  }
  sfu->injectRtp(kPublisher, Rtp(102, 1, 0x5555, 0));  // nobody's SSRC, and the video slot is taken
  // Ten packets were injected for the video and two were held back, which leaves eight.
  ASSERT_TRUE(WaitUntil([&] { return receiver.Packets().size() >= 8; }));
  for (const auto& p : receiver.Packets()) {
    EXPECT_EQ(Read32(&p[8]), offered);
    EXPECT_EQ(p[1] & 0x7f, 102);
  }

  // Both come again from roomd's history, with their payload.
  receiver.SendRtcp(roomd::RoomdRtcp::Nack(offered, {103, 105}));
  ASSERT_TRUE(WaitUntil([&] { return receiver.Packets().size() >= 10; }));
  auto packets = receiver.Packets();
  // The first eight packets fill indexes 0 to 7, so the resent ones follow at 8 and 9. Byte 3 is
  // the low byte of the sequence number; byte 20 lies in the payload, which was filled with that
  // same number.
  EXPECT_EQ(packets[8][3], 103);
  EXPECT_EQ(packets[8][20], 103);
  EXPECT_EQ(packets[9][3], 105);
  EXPECT_EQ(sfu->counters().retransmitted, 2u);
  // Leaves time for a surplus packet to show up: two lost packets must bring exactly two back.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(receiver.Packets().size(), 10u);

  // A relay of the publisher into another room offers the publisher's codecs under new SSRCs.
  sfu->relay(30, kPublisher);
  // The same stream is now taken from handle 30, the relay, instead of from the publisher itself.
  stream.feedHandle = 30;
  auto relayed = sfu->subscriberOffer(40, {stream});
  ASSERT_TRUE(relayed);
  EXPECT_NE((*relayed)["sdp"].asString().find("H264/90000"), std::string::npos);
  sfu->handleLeft(2, 40);
  sfu->handleLeft(2, 30);

  // Media events: the subscriber's transport came up, the publisher's video came and then stopped.
  EXPECT_TRUE(saw("up:20"));
  EXPECT_TRUE(saw("media:10:video:1"));
  EXPECT_TRUE(WaitUntil([&] { return saw("media:10:video:0"); }, 3s));
  // The callbacks refer to the mutex and list of this function, which are destroyed before sfu, so
  // they are detached first.
  sfu->setEvents({});

  sfu->handleLeft(1, kSubscriber);
  EXPECT_EQ(sfu->transportCount(), 0u);
  // Receiver's destructor makes a blocking call on the thread, so it has to run before Stop.
  owned.reset();
  thread->Stop();
}

// Key-frame requests for an internal publisher, on roomd's rate-limit clock (held still here):
// each starting subscriber gets one unless an earlier one is still unanswered; a subscriber's own
// requests pass once per 300 ms, however many it sends.
TEST(RoomdSfuKeyFrames, StartingSubscribersAskAtOnceAndFloodsAreLimited) {
  std::atomic<int64_t> clock{10000};
  RoomdSfu::Options options;
  // With a clock that moves only by hand, a slow machine cannot let an extra request through. It
  // is declared before sfu and so outlives it.
  options.rateLimitClock = [&] { return clock.load(); };
  auto sfu = std::make_shared<RoomdSfu>(options);
  std::mutex upMutex;
  std::vector<int64_t> up;
  RoomMediaPlane::Events ev;
  ev.webrtcUp = [&](int64_t h, const std::string&) {
    std::lock_guard<std::mutex> lock(upMutex);
    up.push_back(h);
  };
  sfu->setEvents(ev);
  auto isUp = [&](int64_t h) {
    std::lock_guard<std::mutex> lock(upMutex);
    return std::find(up.begin(), up.end(), h) != up.end();
  };
  auto thread = rtc::Thread::Create();
  thread->Start();
  const int64_t kPublisher = 10;
  const roomd::PublishedTrack video = H264Track();
  std::atomic<int> requests{0};
  // The request has to name the publisher's own SSRC, not the one offered to the subscriber. The
  // counter is atomic because the test reads it while the callback may run on another thread.
  sfu->addInternalPublisher(kPublisher, {video}, [&](uint32_t ssrc) {
    EXPECT_EQ(ssrc, video.ssrc);
    ++requests;
  });

  std::vector<std::unique_ptr<Receiver>> receivers;
  std::vector<uint32_t> ssrcs;
  // A subscriber of the publisher's video, up once roomd has handled its transport coming up.
  auto subscribe = [&](int64_t handle) {
    const RoomMediaPlane::SubscribedStream stream = VideoOf(kPublisher);
    sfu->setKeyExchange(handle, "none");
    auto offer = sfu->subscriberOffer(handle, {stream});
    ASSERT_TRUE(offer);
    auto parsed = webrtc::SdpDeserialize((*offer)["sdp"].asString());
    ASSERT_TRUE(parsed && !parsed->sections[0].ssrcs.empty());
    // ssrcs and receivers grow together, so index 0 is handle 20, index 1 is 21 and index 2 is 22.
    ssrcs.push_back(parsed->sections[0].ssrcs[0].ssrc);
    receivers.push_back(std::make_unique<Receiver>(thread.get(), webrtc::KeyExchange::kNone));
    Json::Value answer;
    answer["type"] = "answer";
    answer["sdp"] = receivers.back()->Answer((*offer)["sdp"].asString());
    ASSERT_TRUE(sfu->subscriberAnswer(handle, answer));
    // Both ends must be up: the receiver sees its connection, and roomd has reported the handle
    // through webrtcUp.
    ASSERT_TRUE(WaitUntil([&] { return receivers.back()->connected.load() && isUp(handle); }));
    sfu->counters();  // the network thread is past the start's request
  };
  // A PLI from subscriber `i`, then a NACK whose answer shows that both were handled.
  uint16_t seq = 100;
  auto sendPlis = [&](size_t i, int count) {
    std::vector<uint8_t> compound;
    for (int n = 0; n < count; ++n) {
      auto pli = roomd::RoomdRtcp::Pli(ssrcs[i]);
      // The PLIs are joined into one compound packet, so the flood reaches roomd in a single
      // piece.
      compound.insert(compound.end(), pli.begin(), pli.end());
    }
    const size_t before = receivers[i]->Packets().size();
    receivers[i]->SendRtcp(compound);
    // Asks for the newest packet sent, so at least one frame must have gone out before sendPlis is
    // called. It also works for a subscriber that joined after that packet, as its arrival is all
    // that is checked.
    receivers[i]->SendRtcp(roomd::RoomdRtcp::Nack(ssrcs[i], {static_cast<uint16_t>(seq - 1)}));
    ASSERT_TRUE(WaitUntil([&] { return receivers[i]->Packets().size() > before; }));
  };
  auto sendFrame = [&](bool key) {
    auto p = Rtp(102, seq++, video.ssrc, 0);
    // Byte 12 is the first payload byte, the H.264 NAL header, whose low five bits are the type:
    // 0x65 gives 5, an IDR slice, and 0x41 gives 1, a non-IDR slice.
    p[12] = key ? 0x65 : 0x41;  // an IDR slice or a delta slice, alone in its packet
    sfu->injectRtp(kPublisher, p);
    sfu->counters();
  };

  subscribe(20);
  EXPECT_EQ(requests, 1);  // the first subscriber starts
  sendFrame(false);
  // The delta frame just sent does not count as an answer, so the request made at the start is
  // still open.
  sendPlis(0, 5);
  EXPECT_EQ(requests, 1);  // a flood, and the request still unanswered
  sendFrame(true);
  subscribe(21);
  // The clock has not moved since the first request, so a starting subscriber is not held back by
  // the 300 ms gap. The key frame had settled the earlier request, which leaves room for a second.
  EXPECT_EQ(requests, 2);  // started after the key frame went out: asks at once
  subscribe(22);
  EXPECT_EQ(requests, 2);  // the key frame asked for serves it too
  sendPlis(2, 3);
  EXPECT_EQ(requests, 2);
  // Moves the clock from 10000 to 10300, exactly one gap. The request from handle 21's start is
  // still unanswered, yet a subscriber's own PLI now passes, and the three sent together count as
  // one.
  clock += 300;
  sendPlis(2, 3);
  EXPECT_EQ(requests, 3);  // one per gap

  for (int64_t h : {20, 21, 22}) sfu->handleLeft(1, h);
  // The receivers go while their thread still runs, as their destructors need it.
  receivers.clear();
  thread->Stop();
}

// Runs the test once per key exchange and puts the mode at the end of the test's name, so a
// failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(RoomdSfu, RoomdSfuTest, ::testing::Values("dtls", "sdes", "none"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
