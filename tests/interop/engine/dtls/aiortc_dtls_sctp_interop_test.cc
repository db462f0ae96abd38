/*
 * Connects one in-process engine stack to a Python child process and checks what each side
 * reports. The fixture's Connect reads the child's first output line as JSON parameters, builds
 * the Engine on the network thread, writes our parameters back and then adds the child's
 * candidate, which sets ICE and DTLS going. Once DTLS is connected the Engine starts SCTP, and
 * data channels are wrapped in recorders that collect their messages. The tests poll through
 * WaitUntil, which drains the child's output on the test thread and evaluates the condition on the
 * network thread. The Engine therefore has to be created, used and destroyed while that thread is
 * running.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/media/sctp/sctp_transport.h"
#include "engine/pc/data_channel_controller.h"
#include "engine/pc/dtls_srtp_transport.h"
#include "engine/pc/dtls_transport.h"
#include "engine/rtc_base/ssl_fingerprint.h"
#include "engine/rtc_base/thread.h"
#include "interop/engine/dtls/piped_process.h"
#include "engine/p2p/base/p2p_transport_channel.h"

// Our ICE channel, DTLS transport and SCTP data channels against aiortc's RTCIceTransport,
// RTCDtlsTransport, RTCSctpTransport and RTCDataChannel, over loopback UDP. Used on their own, aiortc's
// transports take the DTLS server role when ICE-controlling and the client role when controlled, so the
// two cases below cover both ICE roles and both DTLS roles on our side.
namespace {

using dtls_interop::PipedProcess;

// Registers its own address as observer, so a Recorder must not move; the Engine keeps each one
// behind a unique_ptr, and growing the vectors leaves it in place. The shared_ptr keeps the
// channel alive until the destructor has unregistered.
struct Recorder : webrtc::DataChannelObserver {
  explicit Recorder(std::shared_ptr<webrtc::SctpDataChannel> c) : channel(std::move(c)) {
    channel->RegisterObserver(this);
  }
  ~Recorder() override { channel->UnregisterObserver(); }
  void OnStateChange() override {}
  void OnMessage(const webrtc::DataBuffer& b) override { messages.push_back(b); }
  std::shared_ptr<webrtc::SctpDataChannel> channel;
  std::vector<webrtc::DataBuffer> messages;
};

// Our end, living on the network thread.
struct Engine {
  Engine(rtc::Thread* net, cricket::IceRole ice_role, rtc::SSLRole dtls_role)
      : ice("data", 1, net),
        identity(rtc::SSLIdentity::Create("engine")),
        dtls(&ice, net),
        sctp(net),
        controller(&sctp) {
    ice.SetIceRole(ice_role);
    // The same ufrag and password are written out again in Connect for the peer; the two places
    // must agree or the connectivity checks fail.
    ice.SetIceParameters({"engUfrag", "engine-ice-password-0123"});
    ice.MaybeStartGathering({*rtc::SocketAddress::Parse("127.0.0.1:0")});
    // The transport gets a clone, and identity stays here so that Connect can compute the
    // fingerprint of the same certificate.
    dtls.SetLocalCertificate(identity->Clone());
    dtls.SetDtlsRole(dtls_role);
    dtls.SetSrtpCryptoSuites(rtc::GetDefaultSrtpCryptoSuites());
    srtp.SetDtlsTransport(&dtls);
    srtp.SetRtpPacketReceiver([this](std::vector<uint8_t> p) { rtp_in.push_back(std::move(p)); });
    srtp.SetRtcpPacketReceiver([this](std::vector<uint8_t>) { ++rtcp_in; });
    sctp.SetDtlsTransport(&dtls);
    // The data channel controller needs the DTLS role because it decides the parity of stream ids:
    // the client uses even ids and the server odd ones, so both sides can open channels without a
    // clash.
    controller.SetSslRole(dtls_role);
    dtls.AddDtlsStateCallback([this](webrtc::DtlsTransportState s) {
      // SCTP packets travel inside DTLS records, so the association is started only on kConnected;
      // other state changes pass through here without effect.
      if (s == webrtc::DtlsTransportState::kConnected) sctp.Start(5000, 5000, 262144);
    });
    // The recorder is attached inside the callback, so it is already observing when later work on
    // the network thread delivers messages.
    controller.SetOnDataChannel([this](std::shared_ptr<webrtc::SctpDataChannel> c) {
      remote.push_back(std::make_unique<Recorder>(std::move(c)));
    });
  }
  // Declaration order matters: members are destroyed in reverse, so the recorders unregister
  // first, then the controller, SCTP, SRTP and DTLS go, and ICE, which DTLS points to, goes last.
  cricket::P2PTransportChannel ice;
  std::unique_ptr<rtc::SSLIdentity> identity;
  webrtc::DtlsTransport dtls;
  webrtc::DtlsSrtpTransport srtp;
  std::vector<std::vector<uint8_t>> rtp_in;
  int rtcp_in = 0;
  cricket::SctpTransport sctp;
  webrtc::DataChannelController controller;
  std::vector<std::unique_ptr<Recorder>> local;
  std::vector<std::unique_ptr<Recorder>> remote;
};

// Must equal bytes 8 to 11 of the packets built by OpusRtp, since Connect announces this value to
// the peer.
constexpr uint32_t kOurSsrc = 0x01020304;

class AiortcInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::Create();
    net_->Start();
    peer_ = std::make_unique<PipedProcess>(std::vector<std::string>{
        "/usr/bin/python3", MRTC_SOURCE_DIR "/tests/interop/engine/dtls/aiortc_peer.py"});
  }
  void TearDown() override {
    // The engine lives on the network thread, so it is destroyed there, and that has to happen
    // before Stop because BlockingCall needs a running thread. If Connect gave up early, engine_
    // is still null and the reset does nothing.
    peer_.reset();
    net_->BlockingCall([this] { engine_.reset(); });
    net_->Stop();
  }

  // Until `pred` holds on the network thread, reading the peer's output meanwhile.
  bool WaitUntil(const std::function<bool()>& pred, int seconds = 20) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      // Draining on each turn also keeps the child from blocking on a full pipe. A condition may
      // read the output from the network thread, because the test thread is waiting in
      // BlockingCall meanwhile.
      peer_->Drain();
      if (net_->BlockingCall(pred)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    peer_->Drain();
    // One more look after the deadline, for a condition that came true during the last sleep.
    return net_->BlockingCall(pred);
  }
  // Searches everything printed since the child started, so an earlier event still matches. The
  // text has to follow the child's JSON exactly, including spaces and key order.
  bool PeerSaid(const std::string& text) { return peer_->output().find(text) != std::string::npos; }

  // Swaps parameters with the peer and starts ICE (and so DTLS).
  void Connect(cricket::IceRole ice_role, rtc::SSLRole dtls_role, bool aiortc_opens,
               bool wrong_fingerprint = false, const std::string& mode = "sctp") {
    // Waits for the newline so that a half-received line is not parsed; only the text before it is
    // taken as the parameters.
    ASSERT_TRUE(WaitUntil([&] { return peer_->output().find('\n') != std::string::npos; }));
    Json::Value theirs;
    ASSERT_TRUE(Json::Reader().parse(peer_->output().substr(0, peer_->output().find('\n')), theirs))
        << peer_->output();
    net_->BlockingCall([&] { engine_ = std::make_unique<Engine>(net_.get(), ice_role, dtls_role); });
    ASSERT_TRUE(WaitUntil([&] { return !engine_->ice.local_candidates().empty(); }));
    cricket::Candidate local = net_->BlockingCall([&] { return engine_->ice.local_candidates()[0]; });
    auto fp = rtc::SSLFingerprint::Parse(theirs["fingerprint"].asString());
    ASSERT_TRUE(fp);
    // XOR with 0xff changes the byte whatever its value, for example 0x3a to 0xc5, so the digest
    // can no longer match the peer's certificate.
    if (wrong_fingerprint) fp->digest[0] ^= 0xff;
    // Set before the remote candidate is added, so that the expected digest is in place by the
    // time a handshake can begin.
    net_->BlockingCall([&] { engine_->dtls.SetRemoteFingerprint(*fp); });

    Json::Value ours;
    ours["ufrag"] = "engUfrag";
    ours["pwd"] = "engine-ice-password-0123";
    ours["ip"] = "127.0.0.1";
    ours["port"] = local.address().port();
    ours["priority"] = local.priority();
    ours["fingerprint"] = rtc::SSLFingerprint::Create("sha-256", engine_->identity->certificate())->ToString();
    // The ICE roles must be complementary: aiortc controls exactly when we are controlled.
    ours["aiortc_controlling"] = ice_role == cricket::ICEROLE_CONTROLLED;
    ours["aiortc_opens"] = aiortc_opens;
    ours["mode"] = mode;
    ours["ssrc"] = kOurSsrc;
    // FastWriter ends its output with a newline, so the child receives the parameters as one
    // complete line.
    peer_->Write(Json::FastWriter().write(ours));
    ASSERT_TRUE(WaitUntil([&] { return PeerSaid("\"event\": \"ready\""); })) << peer_->output();

    auto address = rtc::SocketAddress::Parse("127.0.0.1:" + std::to_string(theirs["port"].asInt()));
    cricket::IceParameters remote{theirs["ufrag"].asString(), theirs["pwd"].asString()};
    uint32_t priority = theirs["priority"].asUInt();
    net_->BlockingCall([&] {
      // The remote credentials go in before the candidate, because connectivity checks to it are
      // authenticated with them.
      engine_->ice.SetRemoteIceParameters(remote);
      engine_->ice.AddRemoteCandidate(cricket::Candidate(1, cricket::UDP_PROTOCOL_NAME, *address, priority,
                                                         remote.ufrag, remote.pwd, cricket::LOCAL_PORT_TYPE, 0,
                                                         "aiortc"));
    });
  }

  std::unique_ptr<rtc::Thread> net_;
  std::unique_ptr<PipedProcess> peer_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(AiortcInterop, WeControlIceAreDtlsServerAndOpenAnUnorderedChannel) {
  Connect(cricket::ICEROLE_CONTROLLING, rtc::SSL_SERVER, false);
  // Waiting for DTLS and for SCTP separately shows which layer got stuck when the test fails.
  ASSERT_TRUE(WaitUntil([&] { return engine_->dtls.dtls_state() == webrtc::DtlsTransportState::kConnected; }))
      << peer_->output();
  ASSERT_TRUE(WaitUntil([&] { return engine_->sctp.ReadyToSendData(); })) << peer_->output();
  webrtc::DataChannelInit init;
  init.ordered = false;
  init.maxRetransmits = 0;
  init.protocol = "chat";
  // The raw pointer stays valid until the engine is reset, since the recorder is owned by
  // engine_->local.
  Recorder* ch = net_->BlockingCall([&] {
    engine_->local.push_back(std::make_unique<Recorder>(engine_->controller.CreateDataChannel("from-engine", init)));
    return engine_->local.back().get();
  });
  ASSERT_TRUE(WaitUntil([&] { return ch->channel->state() == webrtc::DataState::kOpen; }));
  // 64 KiB does not fit in one UDP datagram, so SCTP has to split and reassemble it. The pattern
  // is i * 7 cut to a byte (i = 37 gives 259, stored as 3); it runs through 256 different values
  // before repeating, so swapped or missing bytes show up.
  std::vector<uint8_t> big(65536);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  net_->BlockingCall([&] {
    EXPECT_TRUE(ch->channel->Send(webrtc::DataBuffer("hello from engine")));
    EXPECT_TRUE(ch->channel->Send(webrtc::DataBuffer(big, true)));
  });
  ASSERT_TRUE(WaitUntil([&] { return ch->messages.size() == 2; })) << peer_->output();
  // Id 1 is the first odd id, which follows from our being the DTLS server.
  EXPECT_TRUE(PeerSaid("\"event\": \"datachannel\", \"label\": \"from-engine\", \"id\": 1, \"ordered\": false, "
                       "\"maxRetransmits\": 0, \"protocol\": \"chat\""))
      << peer_->output();
  net_->BlockingCall([&] {
    // Unordered: the two may come back either way round.
    for (auto& m : ch->messages) {
      if (m.binary) {
        EXPECT_EQ(m.data, big);
      } else {
        EXPECT_EQ(std::string(m.data.begin(), m.data.end()), "echo:hello from engine");
      }
    }
    // The loop alone would accept the same kind of message twice; this makes it one text and one
    // binary.
    EXPECT_NE(ch->messages[0].binary, ch->messages[1].binary);
    // Closing resets our outgoing stream; aiortc resets its own in turn (RFC 8831 section 6.7).
    ch->channel->Close();
  });
  EXPECT_TRUE(WaitUntil([&] { return PeerSaid("\"event\": \"close\", \"label\": \"from-engine\""); }))
      << peer_->output();
  EXPECT_TRUE(WaitUntil([&] { return ch->channel->state() == webrtc::DataState::kClosed; }));
}

TEST_F(AiortcInterop, AiortcControlsIceWeAreDtlsClientAndAiortcOpensTheChannel) {
  Connect(cricket::ICEROLE_CONTROLLED, rtc::SSL_CLIENT, true);
  ASSERT_TRUE(WaitUntil([&] { return engine_->remote.size() == 1; })) << peer_->output();
  Recorder* ch = net_->BlockingCall([&] { return engine_->remote[0].get(); });
  ASSERT_TRUE(WaitUntil([&] { return ch->messages.size() == 2; })) << peer_->output();
  net_->BlockingCall([&] {
    EXPECT_EQ(ch->channel->label(), "from-aiortc");
    EXPECT_EQ(ch->channel->protocol(), "p1");
    EXPECT_FALSE(ch->channel->ordered());
    EXPECT_EQ(ch->channel->maxRetransmits(), 2);
    EXPECT_EQ(ch->channel->id() % 2, 1);  // aiortc is the DTLS server: odd ids
    for (auto& m : ch->messages) {
      if (m.binary) {
        // The length 9 is explicit because the first byte is zero and would end a C string at
        // once. The literal is split because the b of "binary" would otherwise be read as another
        // hex digit of \x02.
        EXPECT_EQ(std::string(m.data.begin(), m.data.end()), std::string("\x00\x01\x02" "binary", 9));
      } else {
        EXPECT_EQ(std::string(m.data.begin(), m.data.end()), "hello from aiortc");
      }
    }
    // "reply" is 5 bytes and the binary message 3, the sizes looked for in the peer's output
    // below.
    EXPECT_TRUE(ch->channel->Send(webrtc::DataBuffer("reply")));
    EXPECT_TRUE(ch->channel->Send(webrtc::DataBuffer({9, 8, 7}, true)));
  });
  ASSERT_TRUE(WaitUntil([&] { return PeerSaid("\"kind\": \"binary\", \"size\": 3"); })) << peer_->output();
  EXPECT_TRUE(PeerSaid("\"kind\": \"text\", \"size\": 5"));
  net_->BlockingCall([&] { ch->channel->Send(webrtc::DataBuffer("bye")); });
  EXPECT_TRUE(WaitUntil([&] { return PeerSaid("\"event\": \"end\""); }));
}

// RTP with PT 111 carrying a short Opus frame.
std::vector<uint8_t> OpusRtp(uint16_t seq) {
  // Each packet advances the timestamp by 960, which is 20 ms at Opus's 48 kHz clock. For seq 2 it
  // is 1920, or 0x780, sent as 00 00 07 80.
  uint32_t ts = seq * 960u;
  return {0x80, 111, static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
          static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16), static_cast<uint8_t>(ts >> 8),
          static_cast<uint8_t>(ts), 0x01, 0x02, 0x03, 0x04, 0xf8, 0xff, 0xfe};
}

TEST_F(AiortcInterop, SrtpWithDtlsKeysIsAcceptedBothWays) {
  for (rtc::SSLRole role : {rtc::SSL_SERVER, rtc::SSL_CLIENT}) {
    if (role == rtc::SSL_CLIENT) {
      // A fresh peer for the second round.
      net_->BlockingCall([this] { engine_.reset(); });
      peer_ = std::make_unique<PipedProcess>(std::vector<std::string>{
          "/usr/bin/python3", MRTC_SOURCE_DIR "/tests/interop/engine/dtls/aiortc_peer.py"});
    }
    Connect(role == rtc::SSL_SERVER ? cricket::ICEROLE_CONTROLLING : cricket::ICEROLE_CONTROLLED, role, false,
            false, "srtp");
    ASSERT_TRUE(WaitUntil([&] { return engine_->srtp.IsSrtpActive(); })) << peer_->output();
    int suite = net_->BlockingCall([&] { return engine_->srtp.send_crypto_suite(); });
    EXPECT_NE(suite, 0);
    // Ours reach aiortc's receiver...
    for (uint16_t seq = 1; seq <= 30; ++seq) {
      ASSERT_TRUE(net_->BlockingCall([&] { return engine_->srtp.SendRtpPacket(OpusRtp(seq)); }));
    }
    // All 30 packets have to be counted by the peer; a single one that it dropped would make this
    // time out.
    EXPECT_TRUE(WaitUntil([&] { return PeerSaid("\"received\": 30"); })) << peer_->output();
    // ...and aiortc's Opus stream unprotects here: real RTP, version 2, PT 111.
    ASSERT_TRUE(WaitUntil([&] { return engine_->rtp_in.size() >= 10; })) << peer_->output();
    // Its sender reports come as SRTCP and unprotect too.
    EXPECT_TRUE(WaitUntil([&] { return engine_->rtcp_in >= 1; }, 10));
    net_->BlockingCall([&] {
      for (auto& p : engine_->rtp_in) {
        // The top two bits of the first byte are the RTP version: 0x80 >> 6 is 2. The mask on the
        // second byte removes the marker bit, so 0xef still reads as payload type 111.
        EXPECT_EQ(p[0] >> 6, 2);
        EXPECT_EQ(p[1] & 0x7f, 111);
      }
      EXPECT_EQ(engine_->srtp.unprotect_failures(), 0u);
    });
  }
}

TEST_F(AiortcInterop, WrongFingerprintFailsOurDtlsAndNoDataPasses) {
  // The peer is told to open a channel, so the empty remote list checked at the end shows that its
  // attempt never got through.
  Connect(cricket::ICEROLE_CONTROLLING, rtc::SSL_SERVER, true, /*wrong_fingerprint=*/true);
  ASSERT_TRUE(WaitUntil([&] { return engine_->dtls.dtls_state() == webrtc::DtlsTransportState::kFailed; }))
      << peer_->output();
  EXPECT_TRUE(WaitUntil([&] { return PeerSaid("\"event\": \"dtls\", \"state\": \"failed\""); }, 10))
      << peer_->output();
  net_->BlockingCall([&] {
    // Checks the reason too, so a handshake that failed for something unrelated does not pass as a
    // fingerprint rejection.
    EXPECT_NE(engine_->dtls.ssl()->last_error().find("fingerprint"), std::string::npos)
        << engine_->dtls.ssl()->last_error();
    EXPECT_FALSE(engine_->sctp.ReadyToSendData());
    EXPECT_TRUE(engine_->remote.empty());
  });
}

}  // namespace
