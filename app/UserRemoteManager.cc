/*
 * Keeps the list of remote users and builds the views that go with each one. Joining appends a
 * record, leaving detaches its views and drops it, and the subscription queries filter the same
 * list by a flag. Each video holder reports its size to the shared instance, which hides the
 * placeholder picture and forwards the report to the delegate.
 */
#include "app/UserRemoteManager.h"

#include <algorithm>
#include <mutex>

std::shared_ptr<UserRemoteManager> UserRemoteManager::instance() {
  static std::once_flag once;
  static std::shared_ptr<UserRemoteManager> manager;
  std::call_once(once, [] { manager = std::make_shared<UserRemoteManager>(); });
  return manager;
}

void UserRemoteManager::remoteAllRemove() { remoteViewsGroup_.clear(); }

// The record comes back with userId 0 and outside the list; remoteUserJoin fills in the id and
// appends it.
UserRemoteManager::Record UserRemoteManager::newVideoViewInfo() {
  auto image = std::make_shared<platform::ui::ImageView>(platform::ui::Image::named("default_photo.png"));
  // The delegate is the shared instance, not this object, so size reports reach the list that
  // instance() returns.
  auto holder = RTCRemoteVideoView::initWithDelegate(instance());
  auto label = RTCVideoUserInfoView::initWithFrame({0, 0, 200, 40});
  holder->videoView()->addSubview(label);
  holder->videoView()->addSubview(image);
  image->setAutoresizingMask(platform::ui::kFlexibleAll);
  auto record = std::make_shared<RTCRemoteVideoViewInfo>();
  record->videoView = holder;
  record->userInfoView = label;
  record->defaultImageView = image;
  return record;
}

void UserRemoteManager::remoteUserJoin(int64_t userId) {
  // A repeated join keeps the existing record, with its views and subscription flag.
  if (remoteUserQuery(userId)) return;
  auto record = newVideoViewInfo();
  record->userId = userId;
  remoteViewsGroup_.push_back(record);
}

void UserRemoteManager::remoteUserLeave(int64_t userId) {
  auto record = remoteUserQuery(userId);
  if (!record) return;
  record->videoView->videoView()->removeFromSuperview();
  record->userInfoView->removeFromSuperview();
  // The find cannot miss, since the record was just taken from this list.
  remoteViewsGroup_.erase(std::find(remoteViewsGroup_.begin(), remoteViewsGroup_.end(), record));
}

UserRemoteManager::Record UserRemoteManager::remoteUserQuery(int64_t userId) const {
  for (auto& r : remoteViewsGroup_) {
    if (r->userId == userId) return r;
  }
  return nullptr;
}

void UserRemoteManager::remoteUserSubStatus(int64_t userId, bool subscribe) {
  if (auto r = remoteUserQuery(userId)) r->isSubScribed = subscribe;
}

std::vector<UserRemoteManager::Record> UserRemoteManager::remoteSubScribedUsers() const {
  std::vector<Record> out;
  for (auto& r : remoteViewsGroup_) {
    if (r->isSubScribed) out.push_back(r);
  }
  return out;
}

size_t UserRemoteManager::remoteSubscribeNumers() const {
  return static_cast<size_t>(std::count_if(remoteViewsGroup_.begin(), remoteViewsGroup_.end(),
                                           [](auto& r) { return r->isSubScribed; }));
}

void UserRemoteManager::remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView& view, double width,
                                                          double height) {
  auto record = remoteUserQuery(view.userId());
  if (!record && shareScreenInfo_ && shareScreenInfo_->videoView.get() == &view) {
    record = shareScreenInfo_;
  }
  if (record && record->defaultImageView) record->defaultImageView->setHidden(true);
  // Forwarded even when no record matched, so the delegate also hears of views outside the list.
  if (auto d = videoViewDelegate()) d->remoteVideoViewDidChangeVideoSize(view, width, height);
}
