// Publisher lists and room events of RtcSignalChannelMS: the server's view of who is in the room
// and who publishes what becomes feed and user records, automatic subscriptions and reports.
// Runs on the thread that delivers socket messages; reports named "main queue" go through
// notifyDelegate.

#include <algorithm>

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"
#include "sdk/util/RTCLogging.h"

using namespace RtcSignalJson;

namespace {

// Starts from an array value, so no mids gives [] and not null.
Json::Value midsValue(const std::vector<std::string>& mids) {
  Json::Value out(Json::arrayValue);
  for (const auto& m : mids) out.append(m);
  return out;
}

// One entry of a subscribe or unsubscribe request, such as {"id": 7, "mids": ["0", "1"]}. Entries
// waiting in pendingSubscriberList_ have the same shape, and processPublisherEvent finds them
// again by "id".
Json::Value feedRequest(int64_t id, const std::vector<std::string>& mids) {
  Json::Value request(Json::objectValue);
  request["id"] = Json::Int64(id);
  request["mids"] = midsValue(mids);
  return request;
}

}  // namespace

// Says whether the settings ask for this kind of remote stream. Without settings, and for a type
// other than audio or video, the answer is yes. The settings pointer is copied under the lock and
// queried after this function's own guard is gone.
bool RtcSignalChannelMS::wantsRemoteStream(const MidInfo& info) const {
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    settings = settings_;
  }
  if (!settings) return true;
  if (info.type == "audio") return settings->hasRemoteAudio();
  if (info.type == "video") return settings->hasRemoteVideo();
  return true;
}

// Merges a list of publishers into the feed and user records. Each entry becomes a fresh feed that
// is compared with the known one, and only streams not yet asked for go into the batch. Reports
// and requests wait until all entries are stored, so whoever reacts to them finds the complete
// lists.
void RtcSignalChannelMS::processPublisherArray(const Json::Value& publishers) {
  if (!publishers.isArray() || publishers.empty()) return;
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    settings = settings_;
  }
  bool autoSubscribe = settings && settings->isAutoSubscribe();
  std::vector<Json::Value> batch;
  struct Joined {
    int64_t id;
    std::string name;
    std::optional<std::string> attribute;
  };
  std::vector<Joined> joined;
  for (const auto& entry : publishers) {
    auto id = number(member(entry, "id"));
    if (!id) continue;
    // Asked before the lock below is taken, because the answer comes from the session. A refused
    // publisher gets neither a feed nor a user record here.
    if (!canSubscribeUser(*id)) {
      RTCLogInfo("publisher %lld refused by the session", static_cast<long long>(*id));
      continue;
    }
    auto feed = std::make_shared<RtcSubscribingStreamInfoMS>();
    feed->streamId = id;
    feed->display = text(member(entry, "display"));
    feed->attribute = text(member(entry, "attribute"));
    const Json::Value& streams = member(entry, "streams");
    // Held to the end of this entry, so lookup, comparison and update are one step for other
    // threads. wantsRemoteStream locks the same mutex again further down, which works only because
    // it is recursive.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto known = feedLocked(id);
    if (streams.isArray() && !streams.empty()) {
      std::vector<std::string> mids;
      bool anyWanted = false;
      for (const auto& s : streams) {
        auto info = MidInfo::infoWithStreamDict(s);
        if (!info) continue;
        info->feedId = id;
        // A publisher listed again keeps what its streams are bound to, and a stream already
        // asked for is not asked for twice.
        std::shared_ptr<MidInfo> before;
        if (known) {
          for (const auto& old : known->midInfoList) {
            if (old && *old == *info) before = old;
          }
        }
        if (before) {
          // The binding is carried over because this new object replaces the old one in the feed's
          // list; without it, lookups by mid or SSRC would lose the stream.
          info->mid = before->mid;
          info->ssrc = before->ssrc;
        }
        if (autoSubscribe && wantsRemoteStream(*info)) {
          info->isSubScribed = true;
          anyWanted = true;
          // Both flags must be set for the stream to count as asked for. With "0" already
          // subscribed and the publisher listed again with "0" and "1", only "1" is requested;
          // after an unpublish cleared isSubScribedBegin, both are requested again.
          bool asked = before && before->isSubScribed && known->isSubScribedBegin;
          if (info->feedMid && !asked) mids.push_back(*info->feedMid);
        }
        feed->midInfoList.push_back(info);
      }
      // True as soon as one stream is wanted, even if no new request results because all were
      // asked for before.
      feed->isSubScribedBegin = autoSubscribe && anyWanted;
      if (!mids.empty()) batch.push_back(feedRequest(*id, mids));
      // A user record is made only for an entry that has streams; the join report is remembered
      // only when the record is new, so a publisher listed again is not announced twice.
      auto user = userWithIDLocked(id);
      if (!user) {
        user = std::make_shared<RtcRoomUserInfo>(id, feed->display.value_or(""));
        rtcRoomUserList_.push_back(user);
        joined.push_back({*id, user->userName, user->attribute});
      }
      user->attribute = feed->attribute;
      user->remotePushing = true;
      user->remote = true;
    }
    if (known) {
      // The known record is updated in place and not replaced, so shared pointers to it handed out
      // earlier stay current.
      known->isSubScribedBegin = feed->isSubScribedBegin;
      known->display = feed->display;
      known->attribute = feed->attribute;
      known->midInfoList = feed->midInfoList;
    } else {
      remoteUserInfoList_.push_back(feed);
    }
  }
  for (const auto& j : joined) {
    // The values are captured by copy, since the report may run after this function has returned.
    notifyDelegate([j](const auto& d) { d->onUserJoinedRoom(j.id, j.name, j.attribute); });
  }
  if (autoSubscribe) dispatchSubscribeBatch(std::move(batch));
  // Runs with automatic subscription off too, so a user the session asked for earlier can be
  // subscribed now that the feed is known.
  subscribeWantedUsers();
}

// Appends the streams to the feed's record, or takes the whole feed when its id is new. A known
// feed keeps its display name, attribute and subscription flags.
void RtcSignalChannelMS::mergeAddedStreams(const std::shared_ptr<RtcSubscribingStreamInfoMS>& feed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (auto known = feedLocked(feed->streamId)) {
    known->midInfoList.insert(known->midInfoList.end(), feed->midInfoList.begin(), feed->midInfoList.end());
  } else {
    remoteUserInfoList_.push_back(feed);
  }
}

// Drops from the known feed each stream equal to one in the given feed. Null entries match
// nothing, and the feed record stays even if its list becomes empty.
void RtcSignalChannelMS::removeStreams(const std::shared_ptr<RtcSubscribingStreamInfoMS>& feed) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto known = feedLocked(feed->streamId);
  if (!known) return;
  auto& list = known->midInfoList;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::shared_ptr<MidInfo>& info) {
                              return std::any_of(feed->midInfoList.begin(), feed->midInfoList.end(),
                                                 [&](const auto& gone) { return info && gone && *info == *gone; });
                            }),
             list.end());
}

// Handles one part of a stream event, where part is the key in data that holds the list. The
// caller tries "added", "updated" and "removed" in turn, and a part that is absent or empty
// returns early.
void RtcSignalChannelMS::processStreamEvent(const std::string& part, const Json::Value& data) {
  auto id = number(member(data, "id"));
  const Json::Value& list = member(data, part.c_str());
  if (!id || !list.isArray() || list.empty()) return;
  std::shared_ptr<RTCSettingContext> settings;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    settings = settings_;
  }
  bool autoSubscribe = settings && settings->isAutoSubscribe();
  auto feed = std::make_shared<RtcSubscribingStreamInfoMS>();
  feed->streamId = id;
  feed->display = text(member(data, "display"));
  feed->attribute = text(member(data, "attribute"));
  std::vector<std::string> mids;
  for (const auto& s : list) {
    auto info = MidInfo::infoWithStreamDict(s);
    if (!info) continue;
    info->feedId = id;
    if (autoSubscribe && wantsRemoteStream(*info)) {
      info->isSubScribed = true;
      // Only streams that are both wanted and carry a feed mid enter the request; the others are
      // still kept in the feed's list.
      if (info->feedMid) mids.push_back(*info->feedMid);
    }
    feed->midInfoList.push_back(info);
  }
  // Added streams are known also without automatic subscription, for a manual one.
  if (part == "added" && mids.empty() && !feed->midInfoList.empty()) {
    // subscribeWantedUsers has to come after the merge, as it can only ask for streams the records
    // already hold.
    mergeAddedStreams(feed);
    subscribeWantedUsers();
    return;
  }
  if (mids.empty()) return;
  if (part == "added") {
    mergeAddedStreams(feed);
    bool send, queue;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      // With a subscriber handle the request goes out at once; while the subscriber is still
      // joining it is queued. Check and push share one lock, so the handle cannot be set in
      // between and leave the request stranded. The sending itself happens after the lock is
      // released.
      send = handleIdSubScriber_.has_value();
      queue = !send && isSubscribeJoining_;
      if (queue) {
        pendingSubscriberList_.push_back(feedRequest(*id, mids));
        isSubscribing_ = true;
      }
    }
    if (send) subscribeStream({feedRequest(*id, mids)});
  } else if (part == "removed") {
    // The records are cleaned first, so they no longer list the streams when the unsubscribe goes
    // out.
    removeStreams(feed);
    unsubscribeFeeds({feedRequest(*id, mids)});
  }
}

// Handles new publishers first, then a publisher that stopped or left. Both endings unsubscribe
// the feed, but only leaving deletes the records; after an unpublish they stay, ready for the user
// to publish again.
void RtcSignalChannelMS::processPublisherEvent(const Json::Value& data) {
  const Json::Value& publishers = member(data, "publishers");
  if (publishers.isArray() && !publishers.empty()) processPublisherArray(publishers);
  const Json::Value& unpublished = member(data, "unpublished");
  const Json::Value& leavingPart = member(data, "leaving");
  bool leaving = has(data, "leaving");
  if (!has(data, "unpublished") && !leaving) return;
  // With both keys present the id is taken from "unpublished", and the clean-up for leaving still
  // runs for that id.
  auto id = number(member(has(data, "unpublished") ? unpublished : leavingPart, "id"));
  if (!id) return;
  std::shared_ptr<RtcSubscribingStreamInfoMS> feed;
  std::shared_ptr<RtcRoomUserInfo> user;
  std::vector<std::string> mids;
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdSubScriber_;
    feed = feedLocked(id);
    user = userWithIDLocked(id);
    if (feed) {
      // Cleared so that processPublisherArray asks for the streams again if this user publishes
      // once more.
      feed->isSubScribedBegin = false;
      for (const auto& info : feed->midInfoList) {
        // Collected while the lock is held, as the stream list may change once it is released.
        if (info && info->feedMid) mids.push_back(*info->feedMid);
      }
    }
    if (leaving) {
      // The local feed pointer keeps the record alive after the erase, for the steps below.
      remoteUserInfoList_.erase(std::remove(remoteUserInfoList_.begin(), remoteUserInfoList_.end(), feed),
                                remoteUserInfoList_.end());
      if (user) {
        rtcRoomUserList_.erase(std::remove(rtcRoomUserList_.begin(), rtcRoomUserList_.end(), user),
                               rtcRoomUserList_.end());
      }
      // Whatever still names the user goes too: a waiting request, and the reference lists,
      // whose batch will no longer carry it.
      auto& pending = pendingSubscriberList_;
      pending.erase(std::remove_if(pending.begin(), pending.end(),
                                   [&](const Json::Value& r) { return number(member(r, "id")) == id; }),
                    pending.end());
      for (auto* list : {&refFeedListCur_, &refFeedListNext_}) {
        list->erase(std::remove(list->begin(), list->end(), *id), list->end());
      }
      auto& waiting = pendingUnSubscriberList_;
      waiting.erase(std::remove(waiting.begin(), waiting.end(), *id), waiting.end());
    } else if (user) {
      // The user is still in the room, only without streams.
      user->remotePushing = false;
    }
  }
  if (leaving) forgetWantedSubscription(*id);
  // With no feed known there is nothing to unsubscribe, and the session gets no onLeaving.
  if (!feed) return;
  // Straight out, whatever the unsubscribe state: the feed is gone on the server either way.
  unsubscribeFeed(*id, midsValue(mids));
  // Called directly on the current thread and without the lock, unlike the reports that go through
  // notifyDelegate.
  if (auto d = delegate()) d->onLeaving(handle, *id);
}

// Splits data sent by another user. The "internal" flag marks an attribute, which is also stored
// on the user's record; anything else is a message for the application.
void RtcSignalChannelMS::processReceivedData(const Json::Value& recvdata) {
  auto from = number(member(recvdata, "from"));
  std::string data = text(member(recvdata, "data")).value_or("");
  if (truthy(member(recvdata, "internal"))) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (auto user = userWithIDLocked(from)) user->attribute = data;
    }
    int64_t id = from.value_or(0);
    notifyDelegate([id, data](const auto& d) { d->onReceivedMessageAttribute(id, data); });
    return;
  }
  Json::Value message(Json::objectValue);
  // An unknown sender leaves "userId" out here, whereas the attribute report above uses 0.
  if (from) message["userId"] = Json::Int64(*from);
  message["message"] = data;
  notifyDelegate([message](const auto& d) { d->onReceivedMessageFromSignalChannel(message); });
}

// Dispatches one server event. The parts are tested independently, so one message may trigger
// several of them. User events come before publisher events on purpose: joinUser sets
// remotePushing to false, and the publisher list must be able to set it back to true afterwards.
void RtcSignalChannelMS::processSessionEventMessage(const Json::Value& message) {
  const Json::Value& userevent = member(message, "userevent");
  const Json::Value& users = member(userevent, "users");
  // Adds the user if unknown and then reports the join. setAttribute is false for an event that
  // carries no attribute, so that a stored one is not erased.
  auto joinUser = [this](int64_t id, const std::string& display, const std::optional<std::string>& attribute,
                         bool setAttribute) {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      auto user = userWithIDLocked(id);
      if (!user) {
        user = std::make_shared<RtcRoomUserInfo>(id, display);
        rtcRoomUserList_.push_back(user);
      }
      if (setAttribute) user->attribute = attribute;
      user->remotePushing = false;
      user->remote = true;
    }
    // Outside the block above, so this function's lock is not held during the report.
    triggerUserJoined(id, display, attribute);
  };
  if (users.isArray()) {
    for (const auto& entry : users) {
      auto id = number(member(entry, "id"));
      if (!id) continue;
      auto attribute = text(member(entry, "attribute"));
      if (attribute) {
        int64_t uid = *id;
        std::string a = *attribute;
        notifyDelegate([uid, a](const auto& d) { d->onReceivedMessageAttribute(uid, a); });
      }
      joinUser(*id, text(member(entry, "display")).value_or(""), attribute, true);
    }
  }
  std::string display = text(member(userevent, "display")).value_or("");
  // The single-user form has no attribute field to read, so the join is reported without one.
  if (auto id = number(member(userevent, "joined"))) joinUser(*id, display, std::nullopt, false);
  if (auto id = number(member(userevent, "leaving"))) {
    int64_t uid = *id;
    // Id and name are copied into the report, so it does not depend on the record that is removed
    // next.
    notifyDelegate([uid, display](const auto& d) { d->onUserLeavedRoom(uid, display); });
    if (auto user = getUserWithID(uid)) removeUserInfo(user);
    forgetWantedSubscription(uid);
  }
  if (auto id = number(member(member(message, "userkickout"), "id"))) {
    int64_t uid = *id;
    notifyDelegate([uid](const auto& d) { d->onUserKickOff(uid); });
  }
  const Json::Value& forward = member(message, "forwardconfigure");
  if (forward.isObject()) {
    std::optional<int64_t> uid;
    // For "self" the id comes from the login data; a missing id is reported as 0.
    if (truthy(member(forward, "self"))) {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (clientData_) uid = clientData_->userId;
    } else {
      uid = number(member(forward, "id"));
    }
    int64_t target = uid.value_or(0);
    // Both media must be forwarded to count as unmuted: audio true with video false is reported as
    // onUserShutUp.
    bool forwarded = truthy(member(forward, "audio")) && truthy(member(forward, "video"));
    notifyDelegate([target, forwarded](const auto& d) {
      if (forwarded) {
        d->onUserDisShutUp(target);
      } else {
        d->onUserShutUp(target);
      }
    });
  }
  const Json::Value& bypass = member(message, "bypass_event");
  if (bypass.isObject()) {
    std::string status = text(member(bypass, "bypassStatus")).value_or("");
    // For example, "break" gives 3. An unknown or missing status gives 0, which is logged and not
    // reported.
    int64_t state = status == "success" ? 1 : status == "failure" ? 2 : status == "break" ? 3 : 0;
    if (state == 0) {
      RTCLogError("bypass_event event error");
    } else {
      // A missing level counts as type 1, as does any text other than "room".
      int64_t type = text(member(bypass, "level")) == std::optional<std::string>("room") ? 0 : 1;
      std::string url = text(member(bypass, "rtmp")).value_or("");
      notifyDelegate([type, url, state](const auto& d) { d->onLivePublishState(type, url, state); });
    }
  }
  const Json::Value& recvdata = member(message, "recvdata");
  if (recvdata.isObject()) processReceivedData(recvdata);

  const Json::Value& data = member(message, "data");
  std::string videoroom = text(member(data, "videoroom")).value_or("");
  if (videoroom == "publisherevent") {
    processPublisherEvent(data);
  } else if (videoroom == "streamevent") {
    processStreamEvent("added", data);
    processStreamEvent("updated", data);
    processStreamEvent("removed", data);
  }
}
