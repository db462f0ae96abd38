// The room model's ids, receive builders and trackers are set on the signalling reader's and the
// engine's threads while the reports read them on the main queue.
#include <gtest/gtest.h>

#include <thread>

#include "sdk/MirelRtcRoom/common/MirelRtcRTCStatsBuilder.h"
#include "unit/sdk/model/RtcRoomModelTestSupport.h"

namespace {

TEST_F(RtcRoomModelTest, IdsAndReceiveBuildersSetOnAnotherThreadAreReadSafely) {
  model_->initSLI();
  constexpr int kRounds = 200;
  std::thread writer([this] {
    for (int i = 0; i < kRounds; ++i) {
      model_->setPublisherHandleId(100 + i);
      model_->setSubscriberHandleId(1000 + i);
      model_->setSessionId(555 + i);
      model_->addRecvStatsBuilder(1000 + i, MirelRtcRTCStatsBuilder::initWithHandleId(1000 + i));
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    // The builders hold no packets, so the rate stays 0 however many the writer has added.
    EXPECT_EQ(model_->getRecvLostRate(), 0);
    const auto publisher = model_->publisherHandleId();
    const auto session = model_->sessionId();
    // A reader may see no id yet or one the writer has set; a value below the starting number
    // would mean a broken read.
    EXPECT_TRUE(!publisher || *publisher >= 100);
    EXPECT_TRUE(!session || *session >= 555);
    // The id is published before its builder is added, so this lookup may find nothing.
    if (auto subscriber = model_->subscriberHandleId()) (void)model_->recvStatsBuilder(*subscriber);
  }
  writer.join();
  // After the join the last round must be visible: 299, 1199 and 754.
  EXPECT_EQ(model_->publisherHandleId(), 100 + kRounds - 1);
  EXPECT_EQ(model_->subscriberHandleId(), 1000 + kRounds - 1);
  EXPECT_EQ(model_->sessionId(), 555 + kRounds - 1);
  ASSERT_TRUE(model_->statsBuilderRecvDict());
  EXPECT_EQ(model_->statsBuilderRecvDict()->size(), static_cast<size_t>(kRounds));
  // The first builder of a handle stays.
  auto first = model_->recvStatsBuilder(1000);
  EXPECT_EQ(model_->addRecvStatsBuilder(1000, MirelRtcRTCStatsBuilder::initWithHandleId(1000)), first);
}

TEST_F(RtcRoomModelTest, SubscriptionTrackersChangedOffTheMainThreadChangeOnTheMainQueue) {
  std::thread reader([this] {
    model_->onSubscribeStart(5);
    model_->onSubscribeStart(6);
    model_->onSubscribeStop(5);
  });
  reader.join();
  // The reader has finished, yet nothing has changed: calls from another thread wait in the queue.
  EXPECT_TRUE(model_->statsSLIRemote.empty());
  Pump();
  // The queue keeps the call order, so user 5 is added and then removed, leaving user 6.
  EXPECT_EQ(model_->statsSLIRemote.count(5), 0u);
  ASSERT_EQ(model_->statsSLIRemote.count(6), 1u);
  EXPECT_EQ(model_->statsSLIRemote.at(6)->userId, 6);
}

}  // namespace
