/*
 * Runs two complete transport stacks against each other on one network thread: a fake ICE
 * transport at the bottom, DTLS above it, and SRTP and SCTP on top of DTLS. Side a is the DTLS
 * client and b the server. A test sets the remote fingerprints, connects the ICE transports to
 * start the handshake, and then polls the DTLS state from the test thread. All access to the
 * stacks goes through BlockingCall, so they are touched only on the network thread.
 */
#include "engine/pc/dtls_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/media/sctp/sctp_transport.h"
#include "engine/p2p/base/fake_packet_transport.h"
#include "engine/pc/dtls_srtp_transport.h"
#include "engine/rtc_base/thread.h"

namespace webrtc {
namespace {

// One endpoint with its stack wired up. Callbacks hold this and the layers hold pointers to each
// other, so a Side has to stay at one address; the fixture keeps it on the heap.
struct Side {
  Side(rtc::Thread* net, const std::string& name, rtc::SSLRole role)
      : ice(name), identity(rtc::SSLIdentity::Create(name)), dtls(&ice, net),
        sctp(net) {
    // DTLS receives a clone, so identity stays here for fingerprint() to read.
    dtls.SetLocalCertificate(identity->Clone());
    dtls.SetDtlsRole(role);
    dtls.SetSrtpCryptoSuites(rtc::GetDefaultSrtpCryptoSuites());
    srtp.SetDtlsTransport(&dtls);
    srtp.SetRtpPacketReceiver([this](std::vector<uint8_t> p) { rtp.push_back(std::move(p)); });
    sctp.SetDtlsTransport(&dtls);
    sctp.SetObserver(&sctp_observer);
  }
  rtc::SSLFingerprint fingerprint() const { return *rtc::SSLFingerprint::Create("sha-256", identity->certificate()); }

  struct Observer : cricket::SctpTransportObserver {
    void OnDataReceived(const cricket::ReceiveDataParams&, std::vector<uint8_t> payload) override {
      messages.push_back(std::move(payload));
    }
    std::vector<std::vector<uint8_t>> messages;
  };

  // Declaration order is part of the wiring: dtls is built on the address of ice, and srtp and
  // sctp point to dtls, so each layer is created after, and destroyed before, the one it uses.
  rtc::FakePacketTransport ice;
  std::unique_ptr<rtc::SSLIdentity> identity;
  DtlsTransport dtls;
  DtlsSrtpTransport srtp;
  cricket::SctpTransport sctp;
  Observer sctp_observer;
  std::vector<std::vector<uint8_t>> rtp;
};

class DtlsTransportOverIce : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = rtc::Thread::Create();
    net_->Start();
    // Builds both sides on the network thread. The call blocks, so a_ and b_ are ready when SetUp
    // returns.
    net_->BlockingCall([this] {
      a_ = std::make_unique<Side>(net_.get(), "a", rtc::SSL_CLIENT);
      b_ = std::make_unique<Side>(net_.get(), "b", rtc::SSL_SERVER);
    });
  }
  void TearDown() override {
    // The sides are destroyed on the thread they live on, which therefore has to be still running;
    // Stop() comes last.
    net_->BlockingCall([this] {
      a_.reset();
      b_.reset();
    });
    net_->Stop();
  }
  // Evaluates the predicate on the network thread, so it can read transport state without locks.
  // The sleep is on the test thread and leaves the network thread free to handle packets and
  // timers. Up to 1000 tries, 5 ms apart, give about five seconds.
  bool WaitUntil(const std::function<bool()>& pred) {
    for (int i = 0; i < 1000; ++i) {
      if (net_->BlockingCall(pred)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::unique_ptr<rtc::Thread> net_;
  std::unique_ptr<Side> a_, b_;
};

// Builds the same 100-byte packet on each call, 12 fixed bytes and 88 bytes of 0x33, so a received
// packet can be compared with a fresh one.
std::vector<uint8_t> Rtp() {
  std::vector<uint8_t> p = {0x80, 0x60, 0, 1, 0, 0, 0, 1, 0xde, 0xad, 0xbe, 0xef};
  p.resize(100, 0x33);
  return p;
}

TEST_F(DtlsTransportOverIce, ConnectsThenCarriesSrtpAndSctp) {
  net_->BlockingCall([this] {
    a_->dtls.SetRemoteFingerprint(b_->fingerprint());
    b_->dtls.SetRemoteFingerprint(a_->fingerprint());
    // This single call links both directions: b never gets a destination of its own, yet its
    // handshake replies reach a.
    a_->ice.SetDestination(&b_->ice);  // ICE becomes writable: the client starts
  });
  ASSERT_TRUE(WaitUntil([&] {
    return a_->dtls.dtls_state() == DtlsTransportState::kConnected &&
           b_->dtls.dtls_state() == DtlsTransportState::kConnected;
  }));
  net_->BlockingCall([this] {
    EXPECT_TRUE(a_->dtls.writable());
    EXPECT_TRUE(a_->srtp.IsSrtpActive());
    EXPECT_EQ(a_->srtp.send_crypto_suite(), rtc::kSrtpAeadAes128Gcm);
    EXPECT_TRUE(a_->srtp.SendRtpPacket(Rtp()));
    EXPECT_TRUE(a_->sctp.Start(5000, 5000, 65536));
    EXPECT_TRUE(b_->sctp.Start(5000, 5000, 65536));
  });
  // Waits for the RTP packet sent above and for the SCTP association together, since SendData()
  // below needs the latter.
  ASSERT_TRUE(WaitUntil([&] { return b_->rtp.size() == 1 && a_->sctp.ReadyToSendData(); }));
  // Equality with the original shows that b hands up the decrypted packet, not the protected one.
  EXPECT_EQ(net_->BlockingCall([&] { return b_->rtp[0]; }), Rtp());
  net_->BlockingCall([this] {
    a_->sctp.OpenStream(0);
    b_->sctp.OpenStream(0);
    cricket::SendDataParams p;
    EXPECT_EQ(a_->sctp.SendData(p, {'h', 'i'}), cricket::SDR_SUCCESS);
  });
  ASSERT_TRUE(WaitUntil([&] { return b_->sctp_observer.messages.size() == 1; }));
}

TEST_F(DtlsTransportOverIce, WrongFingerprintFailsAndNothingPasses) {
  net_->BlockingCall([this] {
    // Only a is given a wrong fingerprint, while b has the right one, so the failure comes from a
    // rejecting b's certificate.
    a_->dtls.SetRemoteFingerprint(a_->fingerprint());  // not b's
    b_->dtls.SetRemoteFingerprint(a_->fingerprint());
    a_->ice.SetDestination(&b_->ice);
  });
  ASSERT_TRUE(WaitUntil([&] { return a_->dtls.dtls_state() == DtlsTransportState::kFailed; }));
  net_->BlockingCall([this] {
    EXPECT_FALSE(a_->dtls.writable());
    EXPECT_NE(b_->dtls.dtls_state(), DtlsTransportState::kConnected);
    EXPECT_FALSE(a_->srtp.IsSrtpActive());
    EXPECT_FALSE(a_->srtp.SendRtpPacket(Rtp()));
    EXPECT_EQ(a_->dtls.SendPacket("x", 1, 0), -1);
    EXPECT_EQ(a_->dtls.SendSrtpPacket(Rtp().data(), 100), -1);
    // Plain RTP injected on the wire is not handed up either.
    auto rtp = Rtp();
    // Sent straight through the ICE transport, below DTLS and SRTP, so the packet reaches b
    // unprotected.
    a_->ice.SendPacket(reinterpret_cast<const char*>(rtp.data()), rtp.size(), 0);
  });
  EXPECT_TRUE(net_->BlockingCall([&] { return b_->rtp.empty(); }));
}

TEST_F(DtlsTransportOverIce, LateFingerprintIsCheckedWhenItArrives) {
  net_->BlockingCall([this] {
    // Only b knows its peer's fingerprint here. It can finish, while a completes the exchange
    // without anything to compare b's certificate with.
    b_->dtls.SetRemoteFingerprint(a_->fingerprint());
    a_->ice.SetDestination(&b_->ice);
  });
  ASSERT_TRUE(WaitUntil([&] { return b_->dtls.dtls_state() == DtlsTransportState::kConnected; }));
  net_->BlockingCall([this] {
    // Without a fingerprint a stays in kConnecting, although b is already connected. Supplying one
    // triggers the check at once: a's own fingerprint doesn't match b's certificate, so the setter
    // returns false and the state becomes kFailed.
    EXPECT_EQ(a_->dtls.dtls_state(), DtlsTransportState::kConnecting);
    EXPECT_FALSE(a_->dtls.SetRemoteFingerprint(a_->fingerprint()));
    EXPECT_EQ(a_->dtls.dtls_state(), DtlsTransportState::kFailed);
  });
}

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

TEST_F(DtlsTransportOverIce, RetransmitsOnTheNetworkThreadTimerAfterLoss) {
  net_->BlockingCall([this] {
    // Must be set before the handshake starts. With 10 ms, the 30 ms of loss below cover the first
    // flight and at least one repeat.
    a_->dtls.ssl()->SetInitialRetransmissionTimeout(10);
    b_->dtls.ssl()->SetInitialRetransmissionTimeout(10);
    a_->dtls.SetRemoteFingerprint(b_->fingerprint());
    b_->dtls.SetRemoteFingerprint(a_->fingerprint());
    a_->ice.set_drop_packets(true);  // the first flights from the client vanish
    a_->ice.SetDestination(&b_->ice);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Nothing has reached b so far, so b has nothing to answer. Only a's own retransmission timer
  // can get the handshake going again.
  net_->BlockingCall([this] { a_->ice.set_drop_packets(false); });
  EXPECT_TRUE(WaitUntil([&] {
    return a_->dtls.dtls_state() == DtlsTransportState::kConnected &&
           b_->dtls.dtls_state() == DtlsTransportState::kConnected;
  }));
}

}  // namespace
}  // namespace webrtc
