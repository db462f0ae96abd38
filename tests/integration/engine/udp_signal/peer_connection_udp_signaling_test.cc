/*
 * Runs whole peer connections in signalling mode 3 against a TestResponder on loopback. SetLocal
 * creates a description and sets it, the responder records what arrives, and AnswerObserver
 * collects the answer text that comes back. One test follows a single offer and its answer; the
 * other shows that setting a local answer sends no offer datagram. Both end by closing and
 * releasing the connections and then draining the signalling thread while the observers still
 * exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "engine/pc/peer_connection_factory.h"
#include "engine/pc/webrtc_sdp.h"
#include "engine/rtc_base/thread.h"
#include "tests/integration/engine/udp_signal/minisdp_responder.h"

namespace webrtc {
namespace {

// m guards answers, which the callback fills while the test thread waits in WaitAnswer. Every
// answer is kept, not just the last, so that a repeated delivery shows up in the size.
class AnswerObserver : public PeerConnectionObserver {
 public:
  void OnQlvAnswerSdp(const std::string& sdp) override {
    std::lock_guard<std::mutex> l(m);
    answers.push_back(sdp);
    cv.notify_all();
  }
  bool WaitAnswer() {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, std::chrono::seconds(10), [&] { return !answers.empty(); });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> answers;
};

// Creates a local description of `offer` type and sets it; waits for both steps.
void SetLocal(PeerConnection& pc, bool offer) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // The second step starts from the callback of the first, and the description is moved into it. A
  // failed ASSERT_TRUE leaves only this lambda, so done stays false and the wait below fails after
  // 10 seconds.
  auto cb = [&](std::unique_ptr<SessionDescriptionInterface> d, RTCError) {
    ASSERT_TRUE(d);
    pc.SetLocalDescription(std::move(d), [&](RTCError) {
      // Notifying with m held keeps the waiter from returning, and so from destroying cv, while
      // notify_all is still running.
      std::lock_guard<std::mutex> l(m);
      done = true;
      cv.notify_all();
    });
  };
  if (offer) {
    pc.CreateOffer({}, cb);
  } else {
    pc.CreateAnswer({}, cb);
  }
  std::unique_lock<std::mutex> l(m);
  ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return done; }));
}

TEST(PeerConnectionUdpSignaling, ModeThreeSendsTheOfferAsMiniSdpAndReportsTheAnswer) {
  TestResponder responder(/*answer_from=*/1);
  auto factory = PeerConnectionFactory::Create();
  AnswerObserver observer;
  PeerConnectionInterface::RTCConfiguration config;
  config.local_addresses = {*rtc::SocketAddress::Parse("127.0.0.1:0")};
  config.qlv_signaling_mode = 3;
  config.qlv_signaling_host = "127.0.0.1";
  config.qlv_signaling_port = responder.port();
  auto pc = factory->CreatePeerConnection(config, &observer);
  ASSERT_TRUE(pc);
  // Set before the local description, because the offer datagram that follows has to carry this
  // URL.
  pc->SetStreamUrl("webrtc://example.test/live/s");
  RtpTransceiverInit recv;
  recv.direction = RtpTransceiverDirection::kRecvOnly;
  pc->AddTransceiver("audio", recv);
  pc->AddTransceiver("video", recv);
  // No further call is needed to send the offer: setting it locally is what makes the connection
  // pass it to the responder.
  SetLocal(*pc, /*offer=*/true);
  ASSERT_TRUE(observer.WaitAnswer());
  // The responder sends its answer twice, so a size of 1 means that no second copy has been
  // reported by now.
  EXPECT_EQ(observer.answers.size(), 1u);
  EXPECT_EQ(responder.offers(), 1);
  EXPECT_EQ(responder.stream_url(), "webrtc://example.test/live/s");
  EXPECT_NE(responder.offer_sdp().find("m=video"), std::string::npos);
  EXPECT_NE(observer.answers[0].find("a=ice-ufrag:"), std::string::npos);
  pc->Close();
  pc.reset();
  // observer is declared after factory and is therefore destroyed first. The empty blocking call
  // returns once the work queued before it on the signalling thread has run, so none of that work
  // meets a destroyed observer.
  factory->signaling_thread()->BlockingCall([] {});
}

TEST(PeerConnectionUdpSignaling, ModeThreeSendsOffersOnlyNotAnswers) {
  TestResponder responder(/*answer_from=*/1);
  auto factory = PeerConnectionFactory::Create();
  PeerConnectionObserver plain_observer;
  AnswerObserver observer;
  PeerConnectionInterface::RTCConfiguration plain;
  plain.local_addresses = {*rtc::SocketAddress::Parse("127.0.0.1:0")};
  // Copied before the mode is set, so only the second connection knows the responder; the
  // offerer's own offer never reaches it.
  PeerConnectionInterface::RTCConfiguration udp = plain;
  udp.qlv_signaling_mode = 3;
  udp.qlv_signaling_host = "127.0.0.1";
  udp.qlv_signaling_port = responder.port();
  auto offerer = factory->CreatePeerConnection(plain, &plain_observer);
  auto pc = factory->CreatePeerConnection(udp, &observer);
  offerer->AddTransceiver("audio");
  SetLocal(*offerer, /*offer=*/true);
  std::mutex m;
  std::condition_variable cv;
  bool set = false;
  // The remote offer has to be in place before SetLocal(*pc, false), since an answer can only be
  // created against one.
  pc->SetRemoteDescription(offerer->local_description(), [&](RTCError e) {
    EXPECT_TRUE(e.ok()) << e.message();
    std::lock_guard<std::mutex> l(m);
    set = true;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return set; }));
  }
  // Setting the answer completes this exchange, which leaves pc free to make an offer of its own
  // next.
  SetLocal(*pc, /*offer=*/false);
  // The next offer is the first datagram the server sees: datagrams leave in order.
  SetLocal(*pc, /*offer=*/true);
  ASSERT_TRUE(observer.WaitAnswer());
  // A datagram sent for the answer, if it decoded, would have been counted ahead of the offer and
  // made this 2.
  EXPECT_EQ(responder.offers(), 1);
  pc->Close();
  offerer->Close();
  pc.reset();
  offerer.reset();
  factory->signaling_thread()->BlockingCall([] {});
}

}  // namespace
}  // namespace webrtc
