/*
 * Exercises the shared registry of remote users and the views that belong to each record. A join
 * creates a record with a video holder, a name label and a placeholder picture; later calls find
 * it by user id, change its subscription or remove it. The registry also receives size reports
 * from the video holders, hides the matching placeholder and passes the report on. There is one
 * instance per process, so the fixture empties it before and after each test.
 */
#include "app/UserRemoteManager.h"

#include <gtest/gtest.h>

namespace {

// Keeps just the id of the reporting view, which is enough to show that a report was forwarded and
// in what order.
struct SizeListener : RTCRemoteVideoViewDelegate {
  void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView& view, double w, double h) override {
    reports.push_back(view.userId());
  }
  std::vector<int64_t> reports;
};

class UserRemoteManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = UserRemoteManager::instance();
    manager->remoteAllRemove();
    manager->setVideoViewDelegate(listener);
  }
  void TearDown() override { manager->remoteAllRemove(); }
  std::shared_ptr<UserRemoteManager> manager;
  std::shared_ptr<SizeListener> listener = std::make_shared<SizeListener>();
};

TEST_F(UserRemoteManagerTest, JoinMakesOneRecordPerUserWithItsViews) {
  EXPECT_EQ(UserRemoteManager::instance(), manager);
  manager->remoteUserJoin(7);
  auto record = manager->remoteUserQuery(7);
  ASSERT_NE(record, nullptr);
  // A second join for the same id must keep the existing record; a new one would separate the user
  // from views that are already on screen.
  manager->remoteUserJoin(7);
  EXPECT_EQ(manager->remoteUserQuery(7), record);
  EXPECT_EQ(manager->remoteAllUsers().size(), 1u);
  EXPECT_FALSE(record->isSubScribed);
  // The label, then the placeholder above it, inside the holder's view.
  const auto& subviews = record->videoView->videoView()->subviews();
  // Guards the index below: with fewer than two subviews, size() - 2 would wrap around. Counting
  // from the back leaves room for subviews of the holder itself.
  ASSERT_GE(subviews.size(), 2u);
  EXPECT_EQ(subviews[subviews.size() - 2], record->userInfoView);
  EXPECT_EQ(subviews.back(), record->defaultImageView);
  EXPECT_EQ(record->userInfoView->frame(), (platform::ui::Rect{0, 0, 200, 40}));
  EXPECT_EQ(record->defaultImageView->image()->name(), "default_photo.png");
}

TEST_F(UserRemoteManagerTest, SubscriptionCountsAndLeave) {
  manager->remoteUserJoin(1);
  manager->remoteUserJoin(2);
  manager->remoteUserSubStatus(2, true);
  manager->remoteUserSubStatus(3, true);  // no record: nothing
  EXPECT_EQ(manager->remoteSubscribeNumers(), 1u);
  // Stops the test here when the list is empty, since the next line reads element 0.
  ASSERT_EQ(manager->remoteSubScribedUsers().size(), 1u);
  EXPECT_EQ(manager->remoteSubScribedUsers()[0]->userId, 2);

  auto parent = std::make_shared<platform::ui::View>();
  // Holds the record past its removal, so that its views can still be inspected after the leave.
  auto record = manager->remoteUserQuery(2);
  parent->addSubview(record->videoView->videoView());
  // An unknown id is ignored and both records stay.
  manager->remoteUserLeave(42);
  EXPECT_EQ(manager->remoteAllUsers().size(), 2u);
  manager->remoteUserLeave(2);
  EXPECT_EQ(manager->remoteUserQuery(2), nullptr);
  // Leaving detaches the video view from its parent and the label from the holder, so no picture
  // of the departed user remains.
  EXPECT_EQ(record->videoView->videoView()->superview(), nullptr);
  EXPECT_EQ(record->userInfoView->superview(), nullptr);
  EXPECT_EQ(manager->remoteAllUsers()[0]->userId, 1);
}

TEST_F(UserRemoteManagerTest, RemoveAllLeavesTheViewsOnScreen) {
  manager->remoteUserJoin(5);
  auto record = manager->remoteUserQuery(5);
  auto parent = std::make_shared<platform::ui::View>();
  parent->addSubview(record->videoView->videoView());
  // Differs from a single leave: the records go, but the views keep their superviews, so whoever
  // put them on screen has to take them off.
  manager->remoteAllRemove();
  EXPECT_TRUE(manager->remoteAllUsers().empty());
  EXPECT_EQ(record->videoView->videoView()->superview(), parent);
}

TEST_F(UserRemoteManagerTest, SizeReportHidesThePlaceholderAndIsForwarded) {
  manager->remoteUserJoin(8);
  auto record = manager->remoteUserQuery(8);
  // The holder's user id is not set yet: nothing found, nothing hidden, still forwarded.
  manager->remoteVideoViewDidChangeVideoSize(*record->videoView, 320, 240);
  EXPECT_FALSE(record->defaultImageView->hidden());
  record->videoView->setUserId(8);
  manager->remoteVideoViewDidChangeVideoSize(*record->videoView, 320, 240);
  EXPECT_TRUE(record->defaultImageView->hidden());
  // The first report carries the holder's initial id 0, the second the id set above; both were
  // forwarded, whether or not a record matched.
  EXPECT_EQ(listener->reports, (std::vector<int64_t>{0, 8}));
}

}  // namespace
