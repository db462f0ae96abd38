// Subscription requests of RtcSignalChannelMS: the subscriber "setup", "subscribe" and
// "unsubscribe" with one change in flight, their waiting lists and flush, the answer ("start"),
// the receive switch, and the binding of the server's streams and offer to the feed records.
// State is guarded by the channel's lock; requests and reports are made after it is released.

#include <algorithm>
#include <tuple>
#include <cctype>

#include "sdk/MirelRtcRoom/signal/RtcSignalChannelMS.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalJson.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"
#include "sdk/util/RTCSDPLineMatch.h"

using namespace RtcSignalJson;

namespace {

// Keeps subscription changes in order with flags and lists guarded by mutex_. Session calls and
// publisher batches become feed requests that go out at once, travel with the set-up of the
// subscriber handle, or wait in a pending list. The server's streams and offer are bound to the
// feed records, mids before SSRCs, and the offer is answered with "start"; the reply to that, or a
// refused change, flushes what waits next. Reference lists remember the user ids named by the
// batches, so that offers can be matched to them.
constexpr size_t kFlushBatch = 5;

// A request without a numeric id counts as 0, so callers that compare ids treat such requests as
// equal.
int64_t requestId(const Json::Value& request) { return number(member(request, "id")).value_or(0); }

Json::Value feedsValue(const std::vector<Json::Value>& feeds) {
  Json::Value out(Json::arrayValue);
  for (const auto& f : feeds) out.append(f);
  return out;
}

Json::Value feedRequest(int64_t id, const std::vector<std::string>& mids) {
  Json::Value request(Json::objectValue);
  request["id"] = Json::Int64(id);
  // Created as an empty array first, so a request without mids still carries a list and not null.
  request["mids"] = Json::Value(Json::arrayValue);
  for (const auto& m : mids) request["mids"].append(m);
  return request;
}

void addOnce(std::vector<int64_t>& list, int64_t id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

// The caller must hold mutex_. The returned pointer keeps the record alive after the lock is
// released, but its fields are still shared and need the lock. A missing or unknown id gives
// nullptr.
std::shared_ptr<RtcSubscribingStreamInfoMS> RtcSignalChannelMS::feedLocked(std::optional<int64_t> feedId) const {
  if (!feedId) return nullptr;
  for (const auto& feed : remoteUserInfoList_) {
    if (feed && feed->streamId == feedId) return feed;
  }
  return nullptr;
}

bool RtcSignalChannelMS::canSubscribeUser(int64_t userId) {
  // Without a delegate every user may be subscribed; with one, the delegate decides for each id.
  auto d = delegate();
  return !d || d->enableSubscribeRemoteUserId(userId);
}

int RtcSignalChannelMS::subscriberState() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The first match wins, so the order matters: once the handle exists the result is 3 even while
  // a change is in flight, and 1 is seen only when there is neither a handle nor a set-up under
  // way.
  if (handleIdSubScriber_) return 3;
  if (isSubscribeJoining_) return 2;
  if (isSubscribing_ || isUnSubscribing_) return 1;
  return 0;
}

std::vector<Json::Value> RtcSignalChannelMS::pendingSubscribeRequests() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return pendingSubscriberList_;
}

std::vector<int64_t> RtcSignalChannelMS::pendingUnsubscribeIds() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return pendingUnSubscriberList_;
}

bool RtcSignalChannelMS::isSubscribing() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return isSubscribing_;
}

bool RtcSignalChannelMS::isUnSubscribing() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return isUnSubscribing_;
}

// ---- Session entry ----

void RtcSignalChannelMS::setSubscribeState(bool subscribe, bool audioState, bool videoState,
                                           const std::vector<int64_t>& userIds) {
  if (!audioState && !videoState) return;
  std::shared_ptr<platform::dispatch::DispatchQueue> queue;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    queue = rtcSignalQueue_;
  }
  // Captures by reference, which holds because run finishes before this method returns: it is
  // either called directly or passed to Sync, which waits for it.
  auto run = [&] {
    if (subscribe) {
      subscribeUsers(userIds, audioState, videoState);
    } else {
      unsubscribeUsers(userIds, audioState, videoState);
    }
  };
  // Called from the queue itself it must not wait for it.
  if (!queue || platform::dispatch::DispatchQueue::Current() == queue.get()) {
    run();
  } else {
    queue->Sync(run);
  }
}

// A user already receiving one kind may add the other: only the kinds not yet received are asked
// for, and a user with nothing to ask for is passed over without ending the pass for the others.
// A kind asked for before the user publishes it is kept and asked for when its stream arrives.
void RtcSignalChannelMS::subscribeUsers(const std::vector<int64_t>& userIds, bool audio, bool video) {
  std::vector<Json::Value> requests;
  for (int64_t id : userIds) {
    // Asked before the lock is taken, so the delegate's code does not run under mutex_.
    if (!canSubscribeUser(id)) continue;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto feed = feedLocked(id);
    auto user = feed ? userWithIDLocked(feed->streamId) : nullptr;
    // A kind is wanted only if it was asked for and is not yet received. For a user whose audio
    // already arrives, a call for both kinds leaves wantAudio false and wantVideo true, and only
    // the video mids are collected below.
    bool wantAudio = audio && !(user && user->audio);
    bool wantVideo = video && !(user && user->video);
    // Nothing is left to ask for, but the feed is still marked as begun. An unknown feed does not
    // end here: its kinds have to reach the wanted list below.
    if (feed && !wantAudio && !wantVideo) {
      feed->isSubScribedBegin = true;
      continue;
    }
    std::vector<std::string> mids;
    bool haveAudio = false, haveVideo = false;
    // An unknown feed yields an empty list, so both have-flags stay false and each wanted kind is
    // kept for later. Entries without a feedMid are skipped, because the server could not be told
    // which stream is meant.
    for (const auto& info : feed ? feed->midInfoList : std::vector<std::shared_ptr<MidInfo>>{}) {
      if (!info || !info->feedMid) continue;
      if ((info->type == "audio" && wantAudio) || (info->type == "video" && wantVideo)) mids.push_back(*info->feedMid);
      haveAudio = haveAudio || info->type == "audio";
      haveVideo = haveVideo || info->type == "video";
    }
    if ((wantAudio && !haveAudio) || (wantVideo && !haveVideo)) {
      // Flags are merged with those already kept: audio asked for first and video later leaves
      // both set. subscribeWantedUsers clears them one kind at a time.
      auto& wanted = wantedSubscriptions_[id];
      wanted.first = wanted.first || (wantAudio && !haveAudio);
      wanted.second = wanted.second || (wantVideo && !haveVideo);
      RTCLogInfo("subscribe: user %lld has no stream of the asked kind yet; kept", static_cast<long long>(id));
    }
    // Reached also when one kind was found and the other kept; in that case mids is not empty and
    // the request for the available kind still goes out.
    if (mids.empty()) continue;
    requests.push_back(feedRequest(id, mids));
  }
  if (requests.empty()) return;
  bool sendNow = false, join = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handleIdSubScriber_) {
      // Decided before isSubscribing_ is raised below. Raising it under the same lock claims the
      // slot: a second caller arriving after the release sees the flag and queues its requests
      // instead of sending a competing change.
      sendNow = !isSubscribing_ && !isUnSubscribing_;
      if (!sendNow) pendingSubscriberList_.insert(pendingSubscriberList_.end(), requests.begin(), requests.end());
      isSubscribing_ = true;
    } else if (isSubscribeJoining_ || isUnSubscribing_) {
      for (const auto& r : requests) {
        bool known = std::any_of(pendingSubscriberList_.begin(), pendingSubscriberList_.end(),
                                 [&](const Json::Value& p) { return requestId(p) == requestId(r); });
        if (!known) pendingSubscriberList_.push_back(r);
      }
      // Without it the flush after the set-up's answer would pass these over.
      isSubscribing_ = true;
    } else {
      // Raised under the lock that found no set-up running, so two threads cannot both start one.
      isSubscribeJoining_ = true;
      join = true;
      takeWaitingForSetup(requests);
    }
  }
  // Sent outside the lock, since both calls report to the delegate.
  if (sendNow) subscribeStream(requests);
  if (join) subscriberJoinRoom(requests);
}

void RtcSignalChannelMS::subscribeWantedUsers() {
  // Collected first and handed on after the loop: subscribeUsers may itself write to
  // wantedSubscriptions_, which must not happen while it is being iterated, and it calls the
  // delegate, which should not run under the lock.
  std::vector<std::tuple<int64_t, bool, bool>> ready;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto it = wantedSubscriptions_.begin(); it != wantedSubscriptions_.end();) {
      auto feed = feedLocked(it->first);
      bool audio = false, video = false;
      for (const auto& info : feed ? feed->midInfoList : std::vector<std::shared_ptr<MidInfo>>{}) {
        if (!info || !info->feedMid) continue;
        audio = audio || (it->second.first && info->type == "audio");
        video = video || (it->second.second && info->type == "video");
      }
      // Only the kinds that now have a stream move on. With both kinds wanted and only video
      // published, the tuple is (id, false, true) and the entry stays with audio still set.
      if (audio || video) ready.emplace_back(it->first, audio, video);
      if (audio) it->second.first = false;
      if (video) it->second.second = false;
      // An entry is erased once neither kind is waiting; erase returns the next iterator, so the
      // loop has no increment of its own.
      it = (!it->second.first && !it->second.second) ? wantedSubscriptions_.erase(it) : std::next(it);
    }
  }
  for (const auto& [id, audio, video] : ready) subscribeUsers({id}, audio, video);
}

void RtcSignalChannelMS::forgetWantedSubscription(int64_t userId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  wantedSubscriptions_.erase(userId);
}

// Requests that waited for a set-up that failed go out with the next one.
void RtcSignalChannelMS::takeWaitingForSetup(std::vector<Json::Value>& batch) {
  for (const auto& p : pendingSubscriberList_) {
    bool known = std::any_of(batch.begin(), batch.end(), [&](const Json::Value& r) { return requestId(p) == requestId(r); });
    if (!known) batch.push_back(p);
  }
  // Both callers hold mutex_ here. The list is emptied because its requests now travel with the
  // set-up; leaving them would send them a second time at the next flush.
  pendingSubscriberList_.clear();
}

// A batch from the publisher lists. With a handle it goes at once only when no change is in
// flight, so that the reference lists match the offers that come back; otherwise it waits.
void RtcSignalChannelMS::dispatchSubscribeBatch(std::vector<Json::Value> batch) {
  if (batch.empty()) return;
  bool sendNow = false, join = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (handleIdSubScriber_) {
      // Either kind of change blocks the batch. It then waits in the pending list until
      // flushPendingRequests picks it up.
      sendNow = !isSubscribing_ && !isUnSubscribing_;
      if (!sendNow) pendingSubscriberList_.insert(pendingSubscriberList_.end(), batch.begin(), batch.end());
    } else if (isSubscribeJoining_ || isSubscribing_ || isUnSubscribing_) {
      pendingSubscriberList_.insert(pendingSubscriberList_.end(), batch.begin(), batch.end());
    } else {
      isSubscribeJoining_ = true;
      join = true;
      takeWaitingForSetup(batch);
    }
    // Raised for queued batches too, because flushPendingRequests looks at the pending
    // subscriptions only while this flag is set. A batch that starts the set-up is covered by
    // isSubscribeJoining_ instead.
    if (!join) isSubscribing_ = true;
  }
  if (sendNow) subscribeStream(batch);
  if (join) subscriberJoinRoom(batch);
}

// The mirror: only kinds the user receives are ended; a user with none is passed over.
void RtcSignalChannelMS::unsubscribeUsers(const std::vector<int64_t>& userIds, bool audio, bool video) {
  std::vector<Json::Value> requests;
  std::vector<int64_t> leaving;
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdSubScriber_;
    for (int64_t id : userIds) {
      // Kinds still waiting for a stream are cancelled first, before the feed is looked up.
      // Otherwise a user who has not published yet would be subscribed later in spite of this
      // call.
      auto wanted = wantedSubscriptions_.find(id);
      if (wanted != wantedSubscriptions_.end()) {
        if (audio) wanted->second.first = false;
        if (video) wanted->second.second = false;
        if (!wanted->second.first && !wanted->second.second) wantedSubscriptions_.erase(wanted);
      }
      auto feed = feedLocked(id);
      if (!feed) continue;
      auto user = userWithIDLocked(feed->streamId);
      // Only users that are streaming have something to end; the rest are passed over after their
      // waiting kinds were cancelled.
      if (!user || !user->streaming) continue;
      if (isUnSubscribing_) {
        addOnce(pendingUnSubscriberList_, id);
        continue;
      }
      bool endAudio = audio && user->audio;
      bool endVideo = video && user->video;
      std::vector<std::string> mids;
      for (const auto& info : feed->midInfoList) {
        if (!info || !info->feedMid) continue;
        if ((info->type == "audio" && endAudio) || (info->type == "video" && endVideo)) {
          // The binding to the subscriber connection ends with the subscription. A mid left here
          // could match a later offer in parseRemoteSsrcs and receive another stream's SSRC.
          // feedMid is kept, since it names the publisher's stream and is needed to subscribe
          // again.
          info->mid.reset();
          info->ssrc.reset();
          mids.push_back(*info->feedMid);
        }
      }
      if (mids.empty()) continue;
      requests.push_back(feedRequest(id, mids));
      leaving.push_back(id);
    }
    if (requests.empty() || isUnSubscribing_) return;
  }
  // The delegate hears of the leaving users before the request is sent, and without the lock held.
  // The handle is the one read together with the feed records.
  if (auto d = delegate()) {
    for (int64_t id : leaving) d->onLeaving(handle, id);
  }
  unsubscribeFeeds(requests);
}

// ---- Requests ----

void RtcSignalChannelMS::noteRequestIds(const std::vector<Json::Value>& feeds, bool unsubscribe) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto& cur = unsubscribe ? refFeedListUnScribeCur_ : refFeedListCur_;
  auto& next = unsubscribe ? refFeedListUnscribeNext_ : refFeedListNext_;
  // Two slots are enough to keep the batch in progress apart from what follows. With both empty, a
  // batch for 7 goes to the current list and a later one for 9 to the next; after rotateRefLists
  // the current list holds 9 and the next one is empty. Further batches sent before a rotation
  // join the next list.
  auto& target = cur.empty() ? cur : next;
  // An id is listed once: a list that only grows would outlive every batch it names.
  for (const auto& f : feeds) addOnce(target, requestId(f));
}

void RtcSignalChannelMS::rotateRefLists(bool unsubscribe) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto& cur = unsubscribe ? refFeedListUnScribeCur_ : refFeedListCur_;
  auto& next = unsubscribe ? refFeedListUnscribeNext_ : refFeedListNext_;
  cur = next;
  next.clear();
}

// Reading consumes the list: the next list moves up, so a second call returns a different batch.
// Call it once for each change. The inner call locks mutex_ again, which works because the mutex
// is recursive.
std::vector<int64_t> RtcSignalChannelMS::getUserIDSubscribed() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<int64_t> ids = refFeedListCur_;
  rotateRefLists(false);
  return ids;
}

// The counterpart for ended subscriptions, with the same rule that one call uses up one batch.
std::vector<int64_t> RtcSignalChannelMS::getUserIDUnSubscribed() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<int64_t> ids = refFeedListUnScribeCur_;
  rotateRefLists(true);
  return ids;
}

void RtcSignalChannelMS::subscriberJoinRoom(const std::vector<Json::Value>& feeds) {
  std::shared_ptr<RtcRoomClientData> data;
  std::shared_ptr<RTCSettingContext> settings;
  std::optional<int64_t> room;
  bool haveSession;
  {
    // A snapshot taken under one lock; the message is built from these copies after the release.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data = clientData_;
    settings = settings_;
    room = roomId_;
    haveSession = sessionId_.has_value();
  }
  if (!data || data->appId.empty() || !room || !haveSession || feeds.empty()) {
    RTCLogError("subscriber login parameters nil");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The caller raised this flag before calling. Leaving it set would make every later batch wait
    // for a set-up that was not sent.
    isSubscribeJoining_ = false;
    return;
  }
  Json::Value roomConfig(Json::objectValue);
  roomConfig["publishers"] = 6;
  if (settings) {
    roomConfig["videocodec"] = settings->getVideoCodec();
    roomConfig["audiocodec"] = settings->audioCodecName();
  }
  Json::Value body(Json::objectValue);
  body["plugin"] = kVideoRoomPlugin;
  body["app_id"] = data->appId;
  body["room"] = Json::Int64(*room);
  body["id"] = Json::Int64(data->userId);
  if (!data->nickName.empty()) body["display"] = data->nickName;
  body["token"] = data->tokenStr;
  body["ptype"] = "subscriber";
  body["room_config"] = roomConfig;
  body["feeds"] = feedsValue(feeds);
  body["encryptmode"] = RTCRoomUtils::keyExchangeMethodToString(data->keyExchangeMethod);
  Json::Value info(Json::objectValue);
  info["version"] = "mrtc_v2";
  info["enable_multistream"] = true;
  auto transaction = RtcJanusTransaction::initWithJanus("setup");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  // A refused subscriber set-up must not hold every later subscription back: the next batch
  // tries a new set-up with what was waiting.
  transaction->setError([weak](const Json::Value& code, const Json::Value&) -> int64_t {
    auto self = weak.lock();
    if (!self) return 0;
    RTCLogError("subscriber setup failed: %lld", static_cast<long long>(code.isIntegral() ? code.asInt64() : 0));
    {
      std::lock_guard<std::recursive_mutex> lock(self->mutex_);
      // Both flags have to fall. While either is set and there is no handle,
      // dispatchSubscribeBatch queues its batch instead of trying a new set-up. The pending list
      // is left as it is, and takeWaitingForSetup adds it to the next attempt.
      self->isSubscribeJoining_ = false;
      self->isSubscribing_ = false;
    }
    // The refused batch will get no offer, so its ids must not be matched with the offer of a
    // later one.
    self->rotateRefLists(false);
    return 0;
  });
  // When sending fails, no callback is relied on to end the set-up; the flag is lowered here and
  // the ids are neither noted nor reported as started.
  if (!sendRequest(transaction, body, info)) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    isSubscribeJoining_ = false;
    return;
  }
  noteRequestIds(feeds, false);
  if (auto d = delegate()) {
    for (const auto& f : feeds) d->onSubscribeStart(requestId(f));
  }
}

// Expects the caller to have raised isSubscribing_. The flag stays up after this returns and is
// lowered by a flush that finds nothing waiting.
void RtcSignalChannelMS::subscribeStream(const std::vector<Json::Value>& feeds) {
  std::optional<int64_t> handle;
  bool haveSession;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdSubScriber_;
    haveSession = sessionId_.has_value();
  }
  if (!haveSession || feeds.empty() || !handle) {
    RTCLogError("subscribe stream para error");
    return;
  }
  Json::Value body(Json::objectValue);
  body["feeds"] = feedsValue(feeds);
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(*handle);
  auto transaction = RtcJanusTransaction::initWithMessage("subscribe");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  transaction->setError([weak](const Json::Value& code, const Json::Value&) -> int64_t {
    auto self = weak.lock();
    if (!self) return 0;
    int64_t raw = code.isIntegral() ? code.asInt64() : 0;
    // Translates four server codes and turns the rest into 0: 429 returns 455, while 500 or a code
    // that is not an integer returns 0.
    int64_t mapped = raw == 457 ? 454 : raw == 429 ? 455 : raw == 470 ? 456 : raw == 458 ? 460 : 0;
    // The failed batch's offer never comes: its ids leave the reference lists whatever the code.
    self->rotateRefLists(false);
    // A refused subscribe brings no offer and so no "start", whose reply would normally flush.
    // Without this call the waiting batches would stay where they are.
    self->flushPendingRequests();
    return mapped;
  });
  sendRequest(transaction, body, info);
  noteRequestIds(feeds, false);
  if (auto d = delegate()) {
    for (const auto& f : feeds) d->onSubscribeStart(requestId(f));
  }
}

void RtcSignalChannelMS::unsubscribeFeeds(const std::vector<Json::Value>& feeds) {
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Raised under the lock before anything is sent, so unsubscribeUsers on another thread queues
    // its ids from here on.
    isUnSubscribing_ = true;
    handle = handleIdSubScriber_;
    if (!sessionId_ || !handle || feeds.empty()) {
      // Also reached from a flush whose waiting users no longer have a feed, which leaves the list
      // empty. Lowering the flag ends the change there; otherwise later unsubscribes would queue
      // behind a request that was not sent.
      isUnSubscribing_ = false;
      return;
    }
  }
  // Noted before sending, so the ids are already listed if the reply is handled on another thread
  // at once.
  noteRequestIds(feeds, true);
  Json::Value body(Json::objectValue);
  body["feeds"] = feedsValue(feeds);
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(*handle);
  auto transaction = RtcJanusTransaction::initWithMessage("unsubscribe");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  // A refused unsubscribe sends no offer, so no "start" would ever end it.
  transaction->setError([weak](const Json::Value&, const Json::Value&) -> int64_t {
    auto self = weak.lock();
    if (!self) return 0;
    // Rotated before the flush, so the refused batch no longer heads the list when the next one is
    // noted.
    self->rotateRefLists(true);
    self->flushPendingRequests();
    return 0;
  });
  sendRequest(transaction, body, info);
}

void RtcSignalChannelMS::unsubscribeFeed(int64_t feedId, const Json::Value& mids) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!sessionId_ || !handleIdSubScriber_) return;
  }
  Json::Value request(Json::objectValue);
  request["id"] = Json::Int64(feedId);
  // Anything but an array is replaced by an empty array, so the field keeps its type.
  request["mids"] = mids.isArray() ? mids : Json::Value(Json::arrayValue);
  unsubscribeFeeds({request});
}

void RtcSignalChannelMS::subscriberCreateAnswer(std::optional<int64_t> handleId, const std::string& sdp,
                                                bool partialAnswer) {
  std::optional<int64_t> room;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    room = roomId_;
    // Tested under the lock together with the room, so a session closed at this moment does not
    // leave a half-checked answer. A failed test returns without a report.
    if (!handleId || sdp.empty() || !room || !sessionId_) return;
  }
  Json::Value body(Json::objectValue);
  body["room"] = Json::Int64(*room);
  Json::Value jsep(Json::objectValue);
  jsep["type"] = "answer";
  jsep["sdp"] = sdp;
  jsep["partial"] = partialAnswer;
  Json::Value info(Json::objectValue);
  info["jsep"] = jsep;
  info["handle_id"] = Json::Int64(*handleId);
  auto transaction = RtcJanusTransaction::initWithMessage("start");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  transaction->setSuccess([weak](const Json::Value& answer) {
    auto self = weak.lock();
    if (!self) return;
    const Json::Value& data = member(answer, "data");
    // The success callback can run twice for this transaction, which is why its id is listed by
    // addTwiceUse below. Flushing on the "ack" as well would send the next batch before this
    // change has ended.
    if (!data.isObject()) return;  // the "ack"; the event follows
    RTCLogInfo("start answered, subscribing %d, unsubscribing %d", self->isSubscribing(), self->isUnSubscribing());
    // A refused answer still ends this change: otherwise every later one would wait for ever.
    if (text(member(data, "started")) != "ok") RTCLogError("subscriber answer not started");
    self->flushPendingRequests();
  });
  transaction->setError([weak](const Json::Value&, const Json::Value&) -> int64_t {
    if (auto self = weak.lock()) self->flushPendingRequests();
    return 0;
  });
  // Listed before sending: the "ack" may be read on another thread before sendRequest returns.
  addTwiceUse(transaction->tid());
  if (!sendRequest(transaction, body, info)) {
    // No reply will use up the entry, so it is taken off the list again by its id.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    twiceUseArray_.erase(std::remove(twiceUseArray_.begin(), twiceUseArray_.end(), transaction->tid()),
                         twiceUseArray_.end());
  }
}

// ---- Flush ----

void RtcSignalChannelMS::flushPendingRequests() {
  // Both flags are read in one locked step and acted on afterwards, so what the first flush does
  // cannot change whether the second one runs. With neither raised the call does nothing.
  bool subscribing, unsubscribing;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    subscribing = isSubscribing_;
    unsubscribing = isUnSubscribing_;
  }
  if (subscribing) flushPendingSubscribes();
  if (unsubscribing) flushPendingUnsubscribes();
}

void RtcSignalChannelMS::flushPendingSubscribes() {
  std::vector<Json::Value> batch;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An empty list is what ends a run of subscriptions. While a batch is taken the flag stays
    // raised, so new requests keep queuing behind it.
    if (pendingSubscriberList_.empty()) {
      isSubscribing_ = false;
      return;
    }
    // At most kFlushBatch requests go out at a time. With 12 waiting, successive flushes send 5, 5
    // and 2, and a fourth finds the list empty and lowers the flag.
    size_t n = std::min(kFlushBatch, pendingSubscriberList_.size());
    batch.assign(pendingSubscriberList_.begin(), pendingSubscriberList_.begin() + n);
    pendingSubscriberList_.erase(pendingSubscriberList_.begin(), pendingSubscriberList_.begin() + n);
  }
  subscribeStream(batch);
}

void RtcSignalChannelMS::flushPendingUnsubscribes() {
  std::vector<Json::Value> requests;
  std::vector<int64_t> leaving;
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdSubScriber_;
    if (pendingUnSubscriberList_.empty()) {
      // The users of the finished batch are marked as no longer subscribed. This needs the list
      // not yet rotated past them; after a refusal the rotation has already happened, so the
      // refused batch is not marked here.
      for (int64_t id : refFeedListUnScribeCur_) {
        if (auto feed = feedLocked(id)) feed->isSubScribedBegin = false;
      }
      isUnSubscribing_ = false;
      return;
    }
    for (int64_t id : pendingUnSubscriberList_) {
      auto feed = feedLocked(id);
      // A user whose feed disappeared while waiting is dropped: there is no stream left to name
      // and no leaving to report.
      if (!feed) continue;
      std::vector<std::string> mids;
      for (const auto& info : feed->midInfoList) {
        if (info && info->feedMid) mids.push_back(*info->feedMid);
      }
      requests.push_back(feedRequest(id, mids));
      leaving.push_back(id);
    }
    // Unlike subscriptions, the whole list goes out as one batch, so it is emptied in one step.
    pendingUnSubscriberList_.clear();
  }
  if (auto d = delegate()) {
    for (int64_t id : leaving) d->onLeaving(handle, id);
  }
  unsubscribeFeeds(requests);
}

// ---- Binding the server's view ----

void RtcSignalChannelMS::updateFeedStreams(const Json::Value& streams) {
  if (!streams.isArray()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const auto& entry : streams) {
    // The server names a stream by feed and feed_mid, the publisher's numbering; mid is the number
    // in the subscriber's own connection. This step ties the two together and must run before
    // parseRemoteSsrcs, which finds records by mid alone.
    auto feed = feedLocked(number(member(entry, "feed_id")));
    auto feedMid = text(member(entry, "feed_mid"));
    if (!feed || !feedMid) continue;
    for (const auto& info : feed->midInfoList) {
      if (info && info->feedMid == feedMid) {
        info->mid = text(member(entry, "mid"));
        break;
      }
    }
  }
}

void RtcSignalChannelMS::parseRemoteSsrcs(const Json::Value& jsep) {
  auto sdp = text(member(jsep, "sdp"));
  if (!sdp) return;
  std::optional<std::string> currentMid, boundMid;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  size_t pos = 0;
  // The condition is <= so that text ending in a line break gets one last, empty line. For
  // "a=mid:0\r\n", 9 characters, the first pass sets pos to 9, the second reads an empty line and
  // sets pos to 10, which ends the loop.
  while (pos <= sdp->size()) {
    size_t end = sdp->find("\r\n", pos);
    std::string line = sdp->substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? sdp->size() + 1 : end + 2;
    size_t at = 0;
    std::string ssrc;
    // Takes a mid that begins with a digit and has no second colon: "a=mid:0" gives "0". It
    // applies to the ssrc lines that follow, since in SDP they belong to the same media section.
    if (RTCSDPLineMatch::literal(line, at, "a=mid:") && at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
      size_t colon = line.find(':');
      if (line.find(':', colon + 1) == std::string::npos) currentMid = line.substr(colon + 1);
    } else if (at = 0; RTCSDPLineMatch::literal(line, at, "a=ssrc:") && RTCSDPLineMatch::digits(line, at, &ssrc) &&
                       at < line.size() && line[at] == ' ' &&
                       RTCSDPLineMatch::literal(line, ++at, "cname:janus") &&
                       (RTCSDPLineMatch::literal(line, at, "audio") || RTCSDPLineMatch::literal(line, at, "video")) &&
                       RTCSDPLineMatch::end(line, at)) {
      // Only the first matching ssrc line of a section counts. If section "1" lists 1111 and then
      // 2222, the record keeps 1111, because boundMid already equals "1" at the second line. An
      // ssrc line before any mid is skipped.
      if (!currentMid || currentMid == boundMid) continue;
      bool bound = false;
      for (const auto& feed : remoteUserInfoList_) {
        for (const auto& info : feed->midInfoList) {
          if (info && info->mid == currentMid) {
            info->ssrc = ssrc;
            bound = true;
            break;
          }
        }
        if (bound) break;
      }
      // Set even when no record carries this mid, so the remaining ssrc lines of the section are
      // not searched for in vain.
      boundMid = currentMid;
    }
  }
}

// ---- Receive switch ----

void RtcSignalChannelMS::setRemoteStreamPlayState(bool videoState, bool audioStats, int64_t userId) {
  std::optional<std::string> videoMid, audioMid;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto feed = feedLocked(userId);
    if (!feed) return;
    auto user = userWithIDLocked(feed->streamId);
    // Only a user that is streaming can be switched; for others the call has no effect.
    if (!user || !user->streaming) return;
    for (const auto& info : feed->midInfoList) {
      if (!info) continue;
      // The mids are those bound by updateFeedStreams, not the publisher's feed mids. If a feed
      // lists several entries of one kind, the last one decides.
      if (info->type == "video") videoMid = info->mid;
      if (info->type == "audio") audioMid = info->mid;
    }
  }
  // The request describes both kinds together, so nothing is sent until both have a mid.
  if (!videoMid || !audioMid) return;
  configureReceive(videoState, *videoMid, audioStats, *audioMid, userId);
}

// Sends the wanted state of both kinds, not just a change: pausing video alone means video false
// and audio true. Without a subscriber handle nothing is sent.
void RtcSignalChannelMS::configureReceive(bool video, const std::string& videoMid, bool audio,
                                          const std::string& audioMid, int64_t userId) {
  std::optional<int64_t> handle;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handle = handleIdSubScriber_;
  }
  if (!handle) return;
  Json::Value streams(Json::arrayValue);
  Json::Value v(Json::objectValue);
  v["type"] = "video";
  v["mid"] = videoMid;
  v["receive"] = video;
  streams.append(v);
  Json::Value a(Json::objectValue);
  a["type"] = "audio";
  a["mid"] = audioMid;
  a["receive"] = audio;
  streams.append(a);
  Json::Value body(Json::objectValue);
  body["streams"] = streams;
  Json::Value info(Json::objectValue);
  info["handle_id"] = Json::Int64(*handle);
  auto transaction = RtcJanusTransaction::initWithMessage("configure");
  std::weak_ptr<RtcSignalChannelMS> weak = weak_from_this();
  transaction->setSuccess([weak, userId, video, audio](const Json::Value&) {
    auto self = weak.lock();
    if (!self) return;
    // Reported before the lock is taken, so the delegate runs without it.
    if (auto d = self->delegate()) d->onTranceiverStatusChanged(userId, video, audio);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    if (auto user = self->userWithIDLocked(userId)) {
      // Updated only on the server's success. subscribeUsers and unsubscribeUsers read these flags
      // to decide which kinds are still to be asked for or ended, so setting them earlier would
      // make a refused request look like a change that took place.
      user->video = video;
      user->audio = audio;
    }
  });
  sendRequest(transaction, body, info);
}
