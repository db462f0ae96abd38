// Publishing, subscribing and remote views.
#include <algorithm>
#include <sstream>

#include "sdk/MirelRtcRoom/MirelRtcRoomApiCore.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiLocalMedia.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/model/RTCStreamInfo2.h"
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"
#include "sdk/util/RTCLogging.h"

namespace {
// The target that an empty media target stands for in streamKey and setRemoteDisplay.
constexpr const char* kVideo = "video";
}

// --- the remote-stream table ---

bool MirelRtcRoomApiCore::lockStreams() {
  // A wait that runs out goes on without the lock rather than stalling the main thread; it is
  // logged because it means a table operation hung.
  if (remoteStreamInfoDictSemaphore_->WaitFor(timeoutDuration_)) return true;
  RTCLogError("remote stream table lock timed out");
  return false;
}

// Signals only if the wait succeeded. Signalling after a timed-out wait would add a permit nobody
// took and later let two holders into the table at once.
void MirelRtcRoomApiCore::unlockStreams(bool locked) {
  if (locked) remoteStreamInfoDictSemaphore_->Signal();
}

// One user can have several entries, one for each target: user 42 with an empty target gives
// "42_video", and with "video_screen" gives "42_video_screen".
std::string MirelRtcRoomApiCore::streamKey(int64_t userId, const std::string& mediaTarget) {
  return std::to_string(userId) + "_" + (mediaTarget.empty() ? std::string(kVideo) : mediaTarget);
}

// Returns null for an unknown stream. It uses find because operator[] would insert an empty entry.
// It takes no lock itself; the callers wrap it in lockStreams and unlockStreams.
std::shared_ptr<RTCStreamInfo2> MirelRtcRoomApiCore::remoteStreamInfoForUserId(
    int64_t userId, const std::string& mediaTarget) {
  auto it = remoteStreamInfoDict_.find(streamKey(userId, mediaTarget));
  auto info = it == remoteStreamInfoDict_.end() ? nullptr : it->second;
  RTCLogInfo("[Display] stream info for %s: %s track", streamKey(userId, mediaTarget).c_str(),
             info && info->videoTrack ? "video" : "no");
  return info;
}

// A null info erases the entry, so the table is not given null values through this method. Like
// the lookup, it relies on the caller for locking.
void MirelRtcRoomApiCore::setRemoteStreamInfo(std::shared_ptr<RTCStreamInfo2> info, int64_t userId,
                                              const std::string& mediaTarget) {
  std::string key = streamKey(userId, mediaTarget);
  if (info) {
    remoteStreamInfoDict_[key] = std::move(info);
    RTCLogInfo("[Display] stream info stored for %s", key.c_str());
  } else {
    remoteStreamInfoDict_.erase(key);
    RTCLogInfo("[Display] stream info removed for %s", key.c_str());
  }
}

// Detaches each track from its renderer and resets the entries, but leaves the keys in the table.
void MirelRtcRoomApiCore::unbindAllRemoteStreams() {
  bool locked = lockStreams();
  for (auto& [key, info] : remoteStreamInfoDict_) {
    // Unbinding needs the user id, so an entry without one can only be reset.
    if (!info->userId) {
      info->reset();
      continue;
    }
    if (apiData_->isExternalVideoRender) {
      localMedia_->removeExternalRender(info->videoTrack, *info->userId);
    } else if (info->videoTrack && info->remoteVideoView) {
      localMedia_->unbindTrack(info->videoTrack, info->remoteVideoView, *info->userId, true);
    }
    // Reset comes last because the unbinding above reads the track, view and user id from the
    // entry.
    info->reset();
  }
  unlockStreams(locked);
}

void MirelRtcRoomApiCore::removeRemoteStreamsOfUser(int64_t userId) {
  bool locked = lockStreams();
  std::vector<std::string> keys;
  for (const auto& entry : remoteStreamInfoDict_) keys.push_back(entry.first);
  // Walks a copy of the keys, so erasing from the table cannot invalidate the loop's iterator.
  for (const auto& key : keys) {
    auto info = remoteStreamInfoDict_[key];
    if (!info || info->userId != userId) continue;
    if (apiData_->isExternalVideoRender) {
      localMedia_->removeExternalRender(info->videoTrack, userId);
    } else if (info->videoTrack && info->remoteVideoView) {
      localMedia_->unbindTrack(info->videoTrack, info->remoteVideoView, userId, true);
    }
    // Tested before the reset, while the track is still there. An entry that only holds a waiting
    // view is not reported, since didReceiveRemoteVideoTrack never announced it as available.
    if (info->videoTrack) apiData_->sendRemoteMediaAvailable(1, userId, "", false);
    info->reset();
    remoteStreamInfoDict_.erase(streamKey(userId, kVideo));
    break;
  }
  unlockStreams(locked);
}

// --- the remembered subscription list ---

std::string MirelRtcRoomApiCore::subscriptionKey() const {
  std::ostringstream key;
  key << "<MirelRtcRoomApi: " << static_cast<const void*>(this) << ">";
  return key.str();
}

std::vector<int64_t> MirelRtcRoomApiCore::rememberedSubscriptions() const {
  std::vector<int64_t> ids;
  // Looking up a missing key on a mutable Json::Value adds a null member. That is not an array, so
  // it reads as an empty list.
  const Json::Value& list = apiData_->userData[subscriptionKey()];
  if (!list.isArray()) return ids;
  for (const auto& id : list) {
    if (id.isIntegral()) ids.push_back(id.asInt64());
  }
  return ids;
}

// nullopt removes the member, while an empty vector stores an empty array. Both read back as no
// remembered users.
void MirelRtcRoomApiCore::setRememberedSubscriptions(const std::optional<std::vector<int64_t>>& ids) {
  if (!ids) {
    apiData_->userData.removeMember(subscriptionKey());
    return;
  }
  Json::Value list(Json::arrayValue);
  for (int64_t id : *ids) list.append(static_cast<Json::Int64>(id));
  apiData_->userData[subscriptionKey()] = list;
}

// A single remembered id is enough to skip the whole request, and a request that goes through
// replaces the list instead of adding to it. With 1 and 2 remembered, asking for 2 and 3 does
// nothing, while asking for 3 leaves only 3 remembered.
void MirelRtcRoomApiCore::subscribeWithRememberedCheck(const std::vector<int64_t>& userIds,
                                                       bool audio, bool video) {
  if (!rtcClient()) return;
  auto remembered = rememberedSubscriptions();
  bool known = std::any_of(userIds.begin(), userIds.end(), [&](int64_t id) {
    return std::find(remembered.begin(), remembered.end(), id) != remembered.end();
  });
  if (known) return;
  setRememberedSubscriptions(userIds);
  rtcClient()->setSubscribeState(true, audio, video, userIds);
}

// Forgets a user who has left, so that a later subscription to the same id passes the remembered
// check. With 1 and 2 remembered, removing 2 leaves 1; removing 9, which is not listed, drops the
// whole list.
void MirelRtcRoomApiCore::updateSubscribedUsers(int64_t userId) {
  auto remembered = rememberedSubscriptions();
  auto it = std::find(remembered.begin(), remembered.end(), userId);
  if (it == remembered.end()) {
    setRememberedSubscriptions(std::nullopt);
    return;
  }
  remembered.erase(it);
  setRememberedSubscriptions(remembered);
}

// --- publishing ---

void MirelRtcRoomApiCore::publishStreaming() {
  if (!rtcClient()) return;
  apiData_->isPublishedStreaming = true;
  rtcClient()->publishStreaming();
  localMedia_->setPreviewEnabled(true);
}

// The client stops publishing first, then local capture is torn down.
void MirelRtcRoomApiCore::stopPublishStreaming(bool close) {
  if (!rtcClient()) return;
  rtcClient()->stopPublishStreaming(close);
  // With prune signalling on, a stop that is not a close ends here and keeps the camera, screen
  // share and preview running. A close always goes on to the full teardown.
  if (!close && settings_->enablePruneSignal()) return;
  // The recorder is detached while the camera and its controller still exist.
  if (localMedia_->recorderIsRecording()) localMedia_->detachRecorderFromCamera(clientData_->userId);
  localMedia_->stopCameraCapture();
  localMedia_->stopCaptureController(kVideo);
  localMedia_->removeCaptureController(kVideo);
  stopShareScreen();
  localMedia_->setPreviewEnabled(false);
}

void MirelRtcRoomApiCore::publishVideoStreaming() {
  if (rtcClient()) rtcClient()->publishStreamingWithAudio(false, true);
}

void MirelRtcRoomApiCore::unpublishVideoStreaming() {
  if (rtcClient()) rtcClient()->unpublishStreamingWithAudio(false, true, false);
}

// --- subscribing ---

void MirelRtcRoomApiCore::subsribeStreaming(const std::vector<int64_t>& userIds) {
  subscribeWithRememberedCheck(userIds, true, true);
}

// The unnamed layout arguments have no effect; the result is the same as with the list alone.
void MirelRtcRoomApiCore::subsribeStreaming(const std::vector<int64_t>& userIds, float, float,
                                            float, int, int) {
  subsribeStreaming(userIds);
}

// The single-user calls go straight to the client and neither read nor change the remembered list.
// The flags are subscribe, audio, video: for user 7 this sends true, true, false.
void MirelRtcRoomApiCore::subscribeAudioStreaming(int64_t userId) {
  if (rtcClient()) rtcClient()->setSubscribeState(true, true, false, {userId});
}

void MirelRtcRoomApiCore::subscribeVideoStreaming(int64_t userId) {
  if (rtcClient()) rtcClient()->setSubscribeState(true, false, true, {userId});
}

// The client is checked here as well as in the helper, because the user list is fetched from it
// before the helper runs. The list is the one at the moment of the call.
void MirelRtcRoomApiCore::subscribeAllRemoteAudioStreams() {
  if (!rtcClient()) return;
  subscribeWithRememberedCheck(rtcClient()->getStreamUserListOfRoom(), true, false);
}

void MirelRtcRoomApiCore::subscribeAllRemoteVideoStreams() {
  if (!rtcClient()) return;
  subscribeWithRememberedCheck(rtcClient()->getStreamUserListOfRoom(), false, true);
}

void MirelRtcRoomApiCore::stopSubscribeStreaming(const std::vector<int64_t>& userIds) {
  if (rtcClient()) rtcClient()->setSubscribeState(false, true, true, userIds);
}

void MirelRtcRoomApiCore::stopSubscribeAudioStreaming(int64_t userId) {
  if (rtcClient()) rtcClient()->setSubscribeState(false, true, false, {userId});
}

void MirelRtcRoomApiCore::stopSubscribeVideoStreaming(int64_t userId) {
  if (rtcClient()) rtcClient()->setSubscribeState(false, false, true, {userId});
}

void MirelRtcRoomApiCore::stopSubscribeAllRemoteAudioStreams() {
  if (rtcClient()) rtcClient()->setSubscribeState(false, true, false, rtcClient()->getStreamUserListOfRoom());
}

void MirelRtcRoomApiCore::stopSubscribeAllRemoteVideoStreams() {
  if (rtcClient()) rtcClient()->setSubscribeState(false, false, true, rtcClient()->getStreamUserListOfRoom());
}

void MirelRtcRoomApiCore::setRemoteVideoPlayState(bool play, int64_t userId) {
  if (rtcClient()) rtcClient()->setRemoteVideoPlayState(play, userId);
}

void MirelRtcRoomApiCore::setRemoteAudioPlayState(bool play, int64_t userId) {
  if (rtcClient()) rtcClient()->setRemoteAudioPlayState(play, userId);
}

void MirelRtcRoomApiCore::setRemoteAudioPlayVolume(float volume, int64_t userId) {
  if (rtcClient()) rtcClient()->setRemoteAudioPlayVolume(volume, userId);
}

void MirelRtcRoomApiCore::setRemoteAudioPlayVolume(float volume) {
  if (rtcClient()) rtcClient()->setRemoteAudioPlayVolume(volume);
}

// --- views ---

void MirelRtcRoomApiCore::setLocalDisplay(std::shared_ptr<RTCLocalVideoView> view) {
  apiData_->localVideoView = view;
  localMedia_->setLocalVideoView(view);
  localMedia_->setPreviewEnabled(true);
}

void MirelRtcRoomApiCore::setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) {
  setRemoteDisplay(std::move(view), userId, kVideo);
}

// View and track can arrive in either order, and the table entry is where they meet. Whichever
// comes second does the binding: this method if the track is already stored,
// didReceiveRemoteVideoTrack otherwise.
void MirelRtcRoomApiCore::setRemoteDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId,
                                           const std::string& mediaTarget) {
  bool locked = lockStreams();
  std::string target = mediaTarget.empty() ? kVideo : mediaTarget;
  // A null view removes the whole entry, including any track it holds.
  if (!view) {
    setRemoteStreamInfo(nullptr, userId, target);
    RTCLogInfo("[Display] setRemoteDisplay remoteVideoView is nil for [user: %lld][target: %s]",
               static_cast<long long>(userId), target.c_str());
    unlockStreams(locked);
    return;
  }
  localMedia_->attachRemoteView(view);
  auto info = remoteStreamInfoForUserId(userId, target);
  // A view that is already set is kept and the new one is not bound; updateDisplay is the call
  // that replaces a view.
  if (info && info->remoteVideoView) {
    RTCLogInfo("[Display] setRemoteDisplay remoteVideoView have existed for [user: %lld][target: %s]",
               static_cast<long long>(userId), target.c_str());
  } else if (info) {
    info->remoteVideoView = view;
    if (info->videoTrack) {
      localMedia_->bindTrack(info->videoTrack, view, userId, statsDelegateOn(), true);
      RTCLogInfo("[Display] Binded veiw and track for user: %lld @setRemoteDisplay",
                 static_cast<long long>(userId));
    } else {
      RTCLogInfo("[Display] remote video track isn't arrival or nil for %lld",
                 static_cast<long long>(userId));
    }
  } else {
    // No track yet, so the entry stores the view until one arrives.
    info = std::make_shared<RTCStreamInfo2>();
    info->userId = userId;
    info->remoteVideoView = view;
    setRemoteStreamInfo(info, userId, target);
  }
  unlockStreams(locked);
}

// Swaps the view of an existing stream. A null view is ignored here, whereas setRemoteDisplay
// takes it as a removal, and passing the current view again changes nothing.
void MirelRtcRoomApiCore::updateDisplay(std::shared_ptr<RTCRemoteVideoView> view, int64_t userId) {
  if (!view) return;
  bool locked = lockStreams();
  auto info = remoteStreamInfoForUserId(userId, kVideo);
  if (!info) {
    RTCLogInfo("[Display] updateDisplay video stream not arrival");
  } else if (info->remoteVideoView != view) {
    localMedia_->attachRemoteView(view);
    if (info->videoTrack) {
      // The old view is released before the track is bound to the new one. Both calls pass false
      // for recorderSource, unlike the first bind and the final teardown, which pass true.
      if (info->remoteVideoView) {
        localMedia_->unbindTrack(info->videoTrack, info->remoteVideoView, userId, false);
      }
      localMedia_->bindTrack(info->videoTrack, view, userId, statsDelegateOn(), false);
    }
    // Stored last, because the unbinding above needs the old view. With no track yet, this is the
    // view that will be bound when one arrives.
    info->remoteVideoView = view;
  }
  unlockStreams(locked);
}

// The flag, not the delegate, selects the external path: from here on, arriving tracks go to an
// external renderer and removal takes the matching branch, even if the delegate is null.
void MirelRtcRoomApiCore::setRenderDelegate(std::shared_ptr<MirelRtcApiRenderDelegate> delegate) {
  apiData_->isExternalVideoRender = true;
  apiData_->videoExternalRenderDelegate = delegate;
}

// The track's half of the meeting described at setRemoteDisplay. If no view was set first, it
// creates the entry; desc serves as the media target.
void MirelRtcRoomApiCore::didReceiveRemoteVideoTrack(std::shared_ptr<MCloudRTCVideoTrack> track,
                                                     const std::string& desc, int64_t userId,
                                                     const std::string&) {
  bool locked = lockStreams();
  auto info = remoteStreamInfoForUserId(userId, desc);
  if (!info) {
    info = std::make_shared<RTCStreamInfo2>();
    setRemoteStreamInfo(info, userId, desc);
  }
  info->isUesed = true;
  info->userId = userId;
  info->videoTrack = track;
  // External rendering takes precedence, so a stored view is not bound while it is on.
  if (apiData_->isExternalVideoRender) {
    localMedia_->addExternalRender(track, apiData_->videoExternalRenderDelegate, userId,
                                   statsDelegateOn());
  } else if (info->remoteVideoView) {
    localMedia_->bindTrack(track, info->remoteVideoView, userId, statsDelegateOn(), true);
    RTCLogInfo("[Display] Binded view and track for user: %lld %s@didReceiveRemoteVideoTrack",
               static_cast<long long>(userId), desc.c_str());
  }
  unlockStreams(locked);
  // Sent after the unlock, so a listener that calls setRemoteDisplay from this report does not
  // wait for the table lock held here.
  apiData_->sendRemoteMediaAvailable(1, userId, desc, true);
}

void MirelRtcRoomApiCore::didRemoveRemoteVideoAudioTrack(int64_t userId) {
  RTCLogInfo("Removing remote streaming");
  removeRemoteStreamsOfUser(userId);
  updateSubscribedUsers(userId);
}

// Reports through the completion with code 0 and an image, or null with 510 when there is no view,
// 511 when the view cannot take snapshots and 512 when the snapshot yields no image. Without a
// completion nothing is done.
void MirelRtcRoomApiCore::takeVideoSnapshot(int64_t userId, const std::string& mediaTarget,
                                            SnapshotCompletion completionBlock) {
  if (!completionBlock) return;
  // Captures the completion by value, since the snapshot may finish after this method has
  // returned.
  auto deliver = [completionBlock](std::shared_ptr<platform::media::PixelBuffer> image) {
    completionBlock(image, image ? 0 : 512);
  };
  // Id 0 and the user's own id both mean the local preview, which has no entry in the remote
  // table.
  if (userId == 0 || userId == clientData_->userId) {
    if (!localMedia_->hasPreview()) {
      completionBlock(nullptr, 510);
    } else if (!localMedia_->snapshotPreview(deliver)) {
      completionBlock(nullptr, 511);
    }
    return;
  }
  auto it = remoteStreamInfoDict_.find(streamKey(userId, mediaTarget));
  auto view = it == remoteStreamInfoDict_.end() ? nullptr : it->second->remoteVideoView;
  if (!view) {
    completionBlock(nullptr, 510);
  } else if (!localMedia_->snapshotRemoteView(view, deliver)) {
    completionBlock(nullptr, 511);
  }
}
