// The room's feed and user records of RtcSignalChannelMS: lookups in list order, first match wins.

#include <algorithm>

#include "platform/dispatch/dispatch_queue.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/util/RTCLogging.h"

// The caller must hold mutex_. The early return matters because two empty optionals compare equal:
// without it, a lookup with no id would return the first record that has none.
std::shared_ptr<RtcRoomUserInfo> RtcSignalChannelMS::userWithIDLocked(std::optional<int64_t> userId) const {
  if (!userId) return nullptr;
  for (const auto& user : rtcRoomUserList_) {
    if (user && user->userID == userId) return user;
  }
  return nullptr;
}

// The record is shared, not copied, so it stays valid after the lock is released and after removal
// from the list.
std::shared_ptr<RtcRoomUserInfo> RtcSignalChannelMS::getUserWithID(std::optional<int64_t> userId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return userWithIDLocked(userId);
}

std::shared_ptr<RtcSubscribingStreamInfoMS> RtcSignalChannelMS::remoteFeedWithStreamId(std::optional<int64_t> feedId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!feedId) return nullptr;
  for (const auto& feed : remoteUserInfoList_) {
    if (feed && feed->streamId == feedId) return feed;
  }
  return nullptr;
}

// The feed's streamId serves as the user id. With feed 7 holding mids "0" and "1" and feed 9
// holding "2", a lookup of "2" returns 9 and one of "5" returns nullopt.
std::optional<int64_t> RtcSignalChannelMS::getUserIDByMidID(const std::string& mid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& feed : remoteUserInfoList_) {
    for (const auto& info : feed->midInfoList) {
      if (info && info->mid == mid) return feed->streamId;
    }
  }
  return std::nullopt;
}

// SSRCs are compared as text, so the argument must be written exactly as it was stored in the mid
// info.
std::optional<int64_t> RtcSignalChannelMS::getUserIDBySSRC(const std::string& ssrc) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& feed : remoteUserInfoList_) {
    for (const auto& info : feed->midInfoList) {
      if (info && info->ssrc == ssrc) return feed->streamId;
    }
  }
  return std::nullopt;
}

std::optional<std::string> RtcSignalChannelMS::getStreamDescByMidID(const std::string& mid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& feed : remoteUserInfoList_) {
    for (const auto& info : feed->midInfoList) {
      if (info && info->mid == mid) return info->desc;
    }
  }
  return std::nullopt;
}

std::optional<std::string> RtcSignalChannelMS::getStreamSsrcByMidID(const std::string& mid) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& feed : remoteUserInfoList_) {
    for (const auto& info : feed->midInfoList) {
      if (info && info->mid == mid) return info->ssrc;
    }
  }
  return std::nullopt;
}

// Matches the record object itself, not its user id: another record with the same id stays in the
// list. Removing a record that is not there changes nothing, and the log then shows equal counts.
void RtcSignalChannelMS::removeUserInfo(const std::shared_ptr<RtcRoomUserInfo>& user) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  size_t before = rtcRoomUserList_.size();
  rtcRoomUserList_.erase(std::remove(rtcRoomUserList_.begin(), rtcRoomUserList_.end(), user), rtcRoomUserList_.end());
  RTCLogInfo("removeUserInfo %lld, users %zu -> %zu", static_cast<long long>(user && user->userID ? *user->userID : 0),
             before, rtcRoomUserList_.size());
}

std::shared_ptr<RtcRoomUserInfo> RtcSignalChannelMS::setUserStreamState(bool state, std::optional<int64_t> userId) {
  return setUserStreamState(state, userId, std::nullopt);
}

// Without a type all three flags take the state. With one, streaming is derived from the other
// two: if both are on, turning "audio" off leaves streaming true, and turning "video" off next
// makes it false. An unknown type changes nothing but still returns the user; an unknown user
// gives nullptr.
std::shared_ptr<RtcRoomUserInfo> RtcSignalChannelMS::setUserStreamState(bool state, std::optional<int64_t> userId,
                                                                        const std::optional<std::string>& streamType) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto user = userWithIDLocked(userId);
  if (!user) return nullptr;
  if (!streamType || streamType->empty()) {
    user->streaming = user->video = user->audio = state;
  } else if (*streamType == "audio" || *streamType == "video") {
    (*streamType == "audio" ? user->audio : user->video) = state;
    user->streaming = user->video || user->audio;
  }
  return user;
}

// Appends without looking for an existing record with that id; addRoomUserInfo makes that check
// first. Since lookups take the first match, a second record with the same id would stay hidden
// behind the first.
std::shared_ptr<RtcRoomUserInfo> RtcSignalChannelMS::allocRoomUserInfo(std::optional<int64_t> userId,
                                                                       const std::string& userName, bool isRemote,
                                                                       bool isStreaming) {
  auto user = std::make_shared<RtcRoomUserInfo>(userId, userName);
  user->attribute = std::string();
  user->remote = isRemote;
  user->streaming = user->video = user->audio = isStreaming;
  // True for the local user from the start; for a remote user it follows whether they are
  // streaming.
  user->remotePushing = !isRemote || isStreaming;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rtcRoomUserList_.push_back(user);
  RTCLogInfo("allocRoomUserInfo %lld, streaming %s, users %zu", static_cast<long long>(userId.value_or(0)),
             isStreaming ? "yes" : "no", rtcRoomUserList_.size());
  return user;
}

// Returns true just when a record was created. For a new user streamType is not used, as
// isStreaming sets audio and video alike. For a known user a false isStreaming changes nothing, so
// this call never turns a stream off.
bool RtcSignalChannelMS::addRoomUserInfo(int64_t userId, const std::string& userName, bool isRemote, int streamType,
                                         bool isStreaming) {
  auto user = getUserWithID(userId);
  if (!user) {
    allocRoomUserInfo(userId, userName, isRemote, isStreaming);
    if (isRemote) {
      // The list lock has been released by now, so the delegate may call back into the channel.
      // Both notices run on the caller's thread.
      if (auto d = delegate()) {
        d->onRemotePublishStateChange(0, userId, isStreaming);
        d->onRemotePublishStateChange(1, userId, isStreaming);
      }
    }
    return true;
  }
  if (isStreaming) onRemoteUserStreaming(user, streamType);
  return false;
}

void RtcSignalChannelMS::onRemoteUserStreaming(const std::shared_ptr<RtcRoomUserInfo>& user, int streamType) {
  if (!user) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  user->streaming = true;
  // Type 0 turns on audio, 1 video and 2 both. Any other value still sets streaming and
  // remotePushing but neither kind. Flags are just switched on here; setUserStreamState switches
  // them off.
  if (streamType == 1 || streamType == 2) user->video = true;
  if (streamType == 0 || streamType == 2) user->audio = true;
  user->remotePushing = true;
  RTCLogInfo("onRemoteUserStreaming %lld, stream type %d", static_cast<long long>(user->userID.value_or(0)),
             streamType);
}

// The name comes from the stored record and not from the argument, so the user must have been
// added first; otherwise no join is announced.
void RtcSignalChannelMS::triggerUserJoined(int64_t userId, const std::string&, const std::optional<std::string>&) {
  auto user = getUserWithID(userId);
  if (!user) return;
  // Id and name are copied before the hop, so the announcement does not read the record later on
  // the main queue.
  int64_t id = user->userID.value_or(0);
  std::string name = user->userName;
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  platform::dispatch::DispatchQueue::Main()->Async([weak, id, name] {
    auto self = weak.lock();
    if (!self) return;
    if (auto d = self->delegate()) d->onUserJoinedRoom(id, name, std::nullopt);
  });
}

// The list is a copy but its records are shared: adding to the copy does not affect the channel,
// while changing a record does.
RtcSignalChannel::UserList RtcSignalChannelMS::rtcRoomUserList() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return rtcRoomUserList_;
}

// Replaces the whole list. A caller that reads it, edits its copy and sets it back drops records
// added in between.
void RtcSignalChannelMS::setRtcRoomUserList(UserList list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  rtcRoomUserList_ = std::move(list);
}

// Callers can walk this copy without the lock while the channel changes its own list.
RtcSignalChannel::FeedList RtcSignalChannelMS::remoteUserInfoList() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return remoteUserInfoList_;
}

// The mid, SSRC and stream id lookups search the new list from here on, in its order.
void RtcSignalChannelMS::setRemoteUserInfoList(FeedList list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  remoteUserInfoList_ = std::move(list);
}
