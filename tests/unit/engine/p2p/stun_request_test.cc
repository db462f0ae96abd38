/*
 * Drives the STUN request manager without a socket or a real clock: a lambda takes the outgoing
 * bytes and the time is a number passed in. Results are counted in an Outcome outside the request,
 * because ownership of the request passes to the manager.
 */
#include "engine/p2p/base/stun_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace cricket {
namespace {

struct Outcome {
  int responses = 0, errors = 0, timeouts = 0;
};

class RecordingRequest : public StunRequest {
 public:
  explicit RecordingRequest(Outcome* o)
      : StunRequest(std::make_unique<StunMessage>(STUN_BINDING_REQUEST)), o_(o) {}
  void OnResponse(const StunMessage&) override { ++o_->responses; }
  void OnErrorResponse(const StunMessage&) override { ++o_->errors; }
  void OnTimeout() override { ++o_->timeouts; }

 private:
  Outcome* o_;
};

TEST(StunRequestManagerTest, ResendsWithDoublingDelaysThenTimesOut) {
  std::vector<int64_t> sends;
  int64_t now = 0;
  StunRequestManager manager([&](const uint8_t*, size_t, StunRequest*) { sends.push_back(now); });
  Outcome o;
  manager.Send(std::make_unique<RecordingRequest>(&o), now);
  // The clock jumps from timer to timer. Once the request has timed out there is no next timer,
  // which ends the loop.
  while (auto t = manager.NextTimerMs()) {
    now = *t;
    manager.OnTimer(now);
  }
  // 250 ms doubling to 8000 ms, nine sends, then one last wait.
  EXPECT_EQ(sends, (std::vector<int64_t>{0, 250, 750, 1750, 3750, 7750, 15750, 23750, 31750}));
  EXPECT_EQ(now, 39750);
  EXPECT_EQ(o.timeouts, 1);
  EXPECT_TRUE(manager.empty());
}

TEST(StunRequestManagerTest, MatchesResponsesByIdAndMethodOnce) {
  std::vector<uint8_t> last;
  StunRequestManager manager(
      [&](const uint8_t* d, size_t n, StunRequest*) { last.assign(d, d + n); });
  Outcome o;
  auto req = std::make_unique<RecordingRequest>(&o);
  // Read now, because req is null after the move.
  const std::string id = req->id();
  manager.Send(std::move(req), 0);
  ASSERT_TRUE(StunMessage::Parse(last));

  EXPECT_FALSE(manager.CheckResponse(StunMessage(STUN_BINDING_RESPONSE)));  // other id
  // 0x0103 is a success response like 0x0101, but for method 3 and not for binding, which is 1.
  EXPECT_FALSE(manager.CheckResponse(StunMessage(0x0103, id)));             // other method
  EXPECT_FALSE(manager.CheckResponse(StunMessage(STUN_BINDING_INDICATION, id)));
  // The three mismatches must leave the request pending.
  EXPECT_TRUE(manager.HasRequestId(id));
  EXPECT_TRUE(manager.CheckResponse(StunMessage(STUN_BINDING_ERROR_RESPONSE, id)));
  EXPECT_FALSE(manager.CheckResponse(StunMessage(STUN_BINDING_RESPONSE, id)));  // already done
  EXPECT_EQ(o.errors, 1);
  EXPECT_EQ(o.responses, 0);
  EXPECT_TRUE(manager.empty());
}

}  // namespace
}  // namespace cricket
