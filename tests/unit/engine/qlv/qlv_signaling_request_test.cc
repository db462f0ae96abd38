/*
 * Exercises the request manager's retransmission schedule, its matching of answers to requests and
 * its ownership of them, then the encoding of a single message. Nothing touches a network or a
 * real clock: the tests pass times in by hand, catch outgoing packets through SignalSendPacket and
 * build answers with the MiniSDP encoder. The manager owns a request from Send or SendDelayed
 * until an answer, a timeout or its own destruction, so what a request did is read from a separate
 * Recorder.
 */
#include "engine/pc/qlv_signaling_request.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/pc/qlv_standard_signaling.h"
#include "tests/unit/engine/minisdp/minisdp_test_util.h"

namespace webrtc {
namespace {

using minisdp_test::ReadFixture;

// Lives outside the request because the manager deletes the request while the test still needs the
// results. It has to be declared before the manager, whose destructor can still write to it.
struct Recorder {
  std::vector<int64_t> sends;
  int responses = 0;
  int timeouts = 0;
  bool destroyed = false;
};

class RecordingRequest : public QlvSignalingRequest {
 public:
  explicit RecordingRequest(Recorder* r) : QlvSignalingRequest(nullptr), r_(r) {}
  ~RecordingRequest() override { r_->destroyed = true; }
  void Prepare(QlvSignalingMessage* message) override {
    QlvOfferInfo info;
    info.sdp = ReadFixture("chromium_recvonly_h264_offer.sdp");
    info.stream_url = "webrtc://example.test/live/a";
    message->Write(info);
  }
  void OnResponse(QlvSignalingMessage*) override { ++r_->responses; }
  void OnTimeout() override { ++r_->timeouts; }

 private:
  Recorder* r_;
};

// Drives the manager's timers as its thread would: each timer at its time. Returns the end time.
int64_t RunTimers(QlvSignalingRequestManager& manager, int64_t until_ms) {
  int64_t now = 0;
  // Time jumps straight to the next due timer, so a schedule of many seconds runs instantly. The
  // loop ends when no timer is left or the next one lies past until_ms; with no timer fired the
  // result is 0.
  while (auto next = manager.NextTimerMs()) {
    if (*next > until_ms) break;
    now = *next;
    manager.OnTimer(now);
  }
  return now;
}

std::vector<uint8_t> EncodeAnswer(uint16_t id) {
  QlvOfferInfo info;
  info.sdp = ReadFixture("chromium_recvonly_h264_answer.sdp");
  info.transaction_id = id;
  std::vector<uint8_t> out(1400);
  int32_t n = EncodeMiniSdp(info, out.data(), out.size());
  // A failed encoding fails the test and returns an empty vector, so a negative size never reaches
  // resize.
  EXPECT_GT(n, 0);
  out.resize(n > 0 ? n : 0);
  return out;
}

TEST(QlvSignalingRequestManager, BaseScheduleSendsNineTimesThenTimesOut) {
  Recorder r;
  QlvSignalingRequestManager manager;
  std::vector<int64_t> times;
  manager.SignalSendPacket = [&](const uint8_t*, size_t len, QlvSignalingRequest* req) {
    EXPECT_GT(len, 20u);
    // The send time must already be set on the request when the signal fires.
    times.push_back(req->sent_time_ms());
  };
  manager.Send(std::make_unique<RecordingRequest>(&r), 0);
  int64_t end = RunTimers(manager, 1000000);
  // The gaps double from 250 ms up to 8000 and then stay there: 250, 500, 1000, 2000, 4000, 8000,
  // 8000, 8000. The ninth send gets one more 8000 ms wait before the timeout, at 39750.
  EXPECT_EQ(times, (std::vector<int64_t>{0, 250, 750, 1750, 3750, 7750, 15750, 23750, 31750}));
  EXPECT_EQ(end, 31750 + 8000);
  EXPECT_EQ(r.timeouts, 1);
  EXPECT_TRUE(r.destroyed);
  EXPECT_EQ(manager.size(), 0u);
}

TEST(QlvSignalingRequestManager, OfferScheduleSendsThirteenTimes) {
  // Declared before the manager so that it outlives the requests that hold a pointer to it.
  QlvStandardSignaling client(nullptr);
  QlvSignalingRequestManager manager;
  std::vector<int64_t> times;
  manager.SignalSendPacket = [&](const uint8_t*, size_t, QlvSignalingRequest* req) {
    times.push_back(req->sent_time_ms());
  };
  manager.Send(std::make_unique<QlvOfferSignalingRequest>(&client), 0);
  int64_t end = RunTimers(manager, 1000000);
  // Four gaps of 50 ms come first, then doubling from 100 to 6400, then 8000. After the send at
  // 20900 another 8000 ms pass before the request is given up at 28900.
  EXPECT_EQ(times, (std::vector<int64_t>{0, 50, 100, 150, 200, 300, 500, 900, 1700, 3300, 6500,
                                         12900, 20900}));
  EXPECT_EQ(end, 28900);
  EXPECT_EQ(manager.size(), 0u);
}

TEST(QlvSignalingRequestManager, ResponseMatching) {
  Recorder r;
  QlvSignalingRequestManager manager;
  int sends = 0;
  manager.SignalSendPacket = [&](const uint8_t*, size_t, QlvSignalingRequest*) { ++sends; };
  auto request = std::make_unique<RecordingRequest>(&r);
  // Read the id now; the request pointer is empty after the move below.
  uint16_t id = request->id();
  manager.Send(std::move(request), 0);
  manager.OnTimer(0);
  ASSERT_EQ(sends, 1);

  std::vector<uint8_t> answer = EncodeAnswer(id);
  // A well-formed answer whose id belongs to no request. The cast wraps 65535 + 1 to 0.
  std::vector<uint8_t> other = EncodeAnswer(static_cast<uint16_t>(id + 1));
  std::vector<uint8_t> junk(100, 0x42);
  std::vector<uint8_t> huge(2000, 0);
  std::copy(answer.begin(), answer.end(), huge.begin());
  // In turn: a valid answer cut to 19 bytes, bytes that are no message, a valid answer at the head
  // of 2000 bytes, and an answer with a foreign id.
  EXPECT_FALSE(manager.CheckResponse(answer.data(), 19));
  EXPECT_FALSE(manager.CheckResponse(junk.data(), junk.size()));
  EXPECT_FALSE(manager.CheckResponse(huge.data(), huge.size()));
  EXPECT_FALSE(manager.CheckResponse(other.data(), other.size()));
  EXPECT_EQ(r.responses, 0);
  // Dropped datagrams change nothing: the request keeps retransmitting.
  manager.OnTimer(250);
  EXPECT_EQ(sends, 2);

  EXPECT_TRUE(manager.CheckResponse(answer.data(), answer.size()));
  EXPECT_EQ(r.responses, 1);
  EXPECT_TRUE(r.destroyed);
  // The first match removed the request, so a duplicate of the same answer finds nothing and no
  // timer remains.
  EXPECT_FALSE(manager.CheckResponse(answer.data(), answer.size()));
  EXPECT_FALSE(manager.NextTimerMs().has_value());
}

TEST(QlvSignalingRequestManager, DestructionDeletesOutstandingRequests) {
  Recorder a, b;
  {
    QlvSignalingRequestManager manager;
    manager.SendDelayed(std::make_unique<RecordingRequest>(&a), 100, 0);
    manager.Send(std::make_unique<RecordingRequest>(&b), 0);
    // Send leaves a timer due at once, ahead of the delayed request. No timer is run here, so both
    // requests are still outstanding when the manager goes away.
    EXPECT_EQ(manager.NextTimerMs(), 0);
  }
  EXPECT_TRUE(a.destroyed);
  EXPECT_TRUE(b.destroyed);
}

TEST(QlvSignalingMessage, WriteEncodesWithTheMessageId) {
  QlvSignalingMessage message;
  message.set_id(0x1234);
  QlvOfferInfo info;
  info.sdp = ReadFixture("chromium_recvonly_h264_offer.sdp");
  // Differs from the message id on purpose: the id read back below must be 0x1234, so Write
  // ignores this one.
  info.transaction_id = 9;
  message.Write(info);
  ASSERT_GT(message.length(), 0);
  std::vector<uint8_t> out;
  EXPECT_TRUE(message.WriteTo(&out));
  QlvSignalingMessage read;
  ASSERT_TRUE(read.Read(out.data(), out.size()));
  EXPECT_EQ(read.id(), 0x1234);

  QlvSignalingMessage bad;
  info.sdp = "not an sdp";
  bad.Write(info);
  // A failed encoding shows as a length of zero or less, and WriteTo then returns false and leaves
  // the output empty.
  EXPECT_LE(bad.length(), 0);
  std::vector<uint8_t> none;
  EXPECT_FALSE(bad.WriteTo(&none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace webrtc
