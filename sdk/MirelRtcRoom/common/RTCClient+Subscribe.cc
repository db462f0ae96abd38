// The standard mode's subscriber side: the server's offer, our answer, the stream states.
#include <set>

#include "sdk/MirelRtcRoom/common/RTCClient+State.h"
#include "sdk/MirelRtcRoom/session/RTCClientSupport.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCRoomUtils.h"

// Runs one server offer through the subscriber: it finds or builds the connection for handleId,
// then hands the offer to processSubscriberHandleRemoteJsep, which leads through callbacks to our
// answer and the stream reports. Without a handle id, a room model or client data the offer is
// dropped before anything is recorded.
void RTCClient::subscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep,
                                           const StreamInfos& streams) {
  auto model = roomModel();
  auto data = clientData();
  if (!model || !data || !handleId) return;
  if (model->roomData->isEnableErrorInfoReport) recordMediaServerIpForHandle(handleId, jsep);
  model->subscriberHandleId = handleId;
  if (data->isEnableStatsReportServer) {
    // One event goes out per feed, not per stream: feed ids 7, 7 and 9 report START_SUBSCRIBE_7
    // and START_SUBSCRIBE_9.
    std::set<int64_t> seen;
    for (const auto& stream : streams) {
      if (!stream || !stream->feedId || !seen.insert(*stream->feedId).second) continue;
      reportRoomEventInfo("START_SUBSCRIBE_" + std::to_string(*stream->feedId));
    }
  }
  auto connection = connectionForHandleId(handleId);
  // A later offer on a known handle renegotiates the existing connection and skips the whole setup
  // below.
  if (!connection) {
    std::shared_ptr<RtcDispatcherQ> subQ;
    {
      std::lock_guard<std::recursive_mutex> lock(mu_);
      const State& s = *s_;
      if (!s.factory) return;
      // The channel and this client are passed as weak pointers. The connection is stored in this
      // client's own state, so a strong pointer back would form a cycle and keep both alive.
      connection = RtcJanusConnection::initWithParams(false, s.clientData, s.factory,
                                                      std::weak_ptr<RtcJanusMediaChannel>(s.janusMediaChannel),
                                                      weak_from_this());
      subQ = s.subscriberQ;
    }
    // The lock is released by now, so the calls into the connection run without mu_.
    connection->setDispatchQ(subQ);
    connection->createPeerConnection();
    connection->setHandleId(*handleId);
    {
      std::lock_guard<std::recursive_mutex> lock(mu_);
      // If the dictionary is gone, the connection is not registered, but this offer is still
      // processed through the local pointer.
      if (s_->peerConnectionDict) (*s_->peerConnectionDict)[*handleId] = connection;
    }
    startSubscriberTimers(connection);
  }
  processSubscriberHandleRemoteJsep(connection, jsep, true, streams);
  // Runs for each offer, on new and reused connections alike, while startSubscriberTimers runs
  // only for a new one.
  startReceiveStatsTimers(connection);
}

// Takes the same negotiation path with subscribe set to false, which changes how the partial
// answer is cut and which stream report follows. It builds no connection: an offer for an unknown
// handle is ignored.
void RTCClient::unsubscriberHandleRemoteJsep(std::optional<int64_t> handleId, const Json::Value& jsep,
                                             const StreamInfos& streams) {
  if (auto connection = connectionForHandleId(handleId)) processSubscriberHandleRemoteJsep(connection, jsep, false, streams);
}

// Applies the offer, asks for an answer and passes it to subscriberSetLocalAnswer. Each step
// starts in the callback of the one before, so nothing here waits for the result.
void RTCClient::processSubscriberHandleRemoteJsep(const std::shared_ptr<RtcJanusConnection>& connection,
                                                  const Json::Value& jsep, bool subscribe, const StreamInfos& streams) {
  if (!connection) return;
  auto data = clientData();
  // Only a real JSON boolean counts: a "partial" of 1 or "true" is handled as a full offer. The
  // isObject test comes first because looking up a key needs an object.
  const bool partial = jsep.isObject() && jsep["partial"].isBool() && jsep["partial"].asBool();
  const std::string sdp = jsep.isObject() && jsep["sdp"].isString() ? jsep["sdp"].asString() : "";
  Json::Value description = jsep;
  {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // A partial offer carries only some sections, so it is merged into the stored offer and the
    // merged text is what the peer connection gets. A full offer replaces the stored one and
    // becomes the base for later partial offers.
    if (partial) {
      if (!s_->subScriberOffer) s_->subScriberOffer = std::make_shared<RTCSDPUtils>();
      description["sdp"] = s_->subScriberOffer->createNewSDPWithPartialSDP(sdp);
    } else {
      s_->subScriberOffer = std::make_shared<RTCSDPUtils>(sdp);
    }
  }
  StreamInfos filtered;
  if (data && data->isEnableMultiStream) {
    // Streams are matched against the SDP as received, not the merged one, so only those this
    // message touches are reported. If the merged offer has mids 0, 1 and 2 but the message brings
    // only 2, just the stream with mid 2 is kept. With multi-stream off the list stays empty and
    // no stream state is reported.
    const RTCSDPUtils received(sdp);
    for (const auto& stream : streams) {
      if (stream && stream->mid && received.streams().count(*stream->mid)) filtered.push_back(stream);
    }
  }
  RTCLogInfo("subcriber setRemoteDescription answer: %s", RtcMaskedJsep(description).c_str());
  // The callbacks hold weak pointers, so a pending negotiation does not keep the client or the
  // connection alive. If either is gone when a callback runs, the negotiation ends there without a
  // report.
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<RtcJanusConnection> weakConnection = connection;
  connection->setRemoteDescription(
      RtcDescriptionFromJSON(description),
      [weak, weakConnection, partial, subscribe, filtered](std::shared_ptr<MCloudRTCError> error) {
        auto self = weak.lock();
        auto connection = weakConnection.lock();
        if (!self || !connection) return;
        if (error) {
          RTCLogError("setRemoteDescription answer error: %s", RtcErrorText(error).c_str());
          // A failure at this step is reported as an SDP error only; the stream states are left as
          // they were.
          self->reportSdpError(RtcErrorText(error) + ", subscriber setRemoteDescription fail");
          return;
        }
        const MCloudRTCMediaConstraints constraints({{"OfferToReceiveAudio", "true"}, {"OfferToReceiveVideo", "true"}}, {});
        connection->answerForConstraints(
            constraints, [weak, weakConnection, partial, subscribe, filtered](
                             std::shared_ptr<MCloudRTCSessionDescription> answer, std::shared_ptr<MCloudRTCError>) {
              auto self = weak.lock();
              auto connection = weakConnection.lock();
              if (!self || !connection) return;
              self->subscriberSetLocalAnswer(answer, connection, partial, subscribe, filtered);
            });
      });
}

// Sets our answer locally, and only once that succeeds sends it to the server and reports the
// streams. The answer is captured by the callback because its SDP is read there.
void RTCClient::subscriberSetLocalAnswer(std::shared_ptr<MCloudRTCSessionDescription> answer,
                                         const std::shared_ptr<RtcJanusConnection>& connection, bool partialAnswer,
                                         bool subscribe, const StreamInfos& filteredStream) {
  if (!connection) return;
  RTCLogInfo("subscriber setLocalDescription answer: %s",
             answer ? RtcMaskSdpSecrets(answer->sdp()).c_str() : "(null)");
  std::weak_ptr<RTCClient> weak = weak_from_this();
  std::weak_ptr<RtcJanusConnection> weakConnection = connection;
  connection->setLocalDescription(answer, [weak, weakConnection, answer, partialAnswer, subscribe,
                                           filteredStream](std::shared_ptr<MCloudRTCError> error) {
    auto self = weak.lock();
    auto connection = weakConnection.lock();
    if (!self || !connection) return;
    if (error || !answer) {
      self->reportSdpError(RtcErrorText(error) + ", " + (subscribe ? "subscribe" : "un-subscribe") +
                           " SetLocalAnswer fail");
      if (subscribe) self->reportStreamsStarted(false, filteredStream);
      else self->reportStreamsStopped(false, filteredStream);
      return;
    }
    std::string sdp;
    {
      std::lock_guard<std::recursive_mutex> lock(self->mu_);
      // The local description holds the total answer, while a partial offer is answered with just
      // a part of it. subScriberAnswer keeps the state that part is worked out from, and a full
      // answer starts it afresh.
      if (partialAnswer) {
        if (!self->s_->subScriberAnswer) self->s_->subScriberAnswer = std::make_shared<RTCSDPUtils>();
        sdp = self->s_->subScriberAnswer->getPartialSDPWithTotalSDP(answer->sdp(), subscribe);
      } else {
        self->s_->subScriberAnswer = std::make_shared<RTCSDPUtils>(answer->sdp());
        sdp = answer->sdp();
      }
    }
    // The lock on mu_ ends before this call, so it is not held while the answer is sent.
    if (auto channel = self->signalingChannel()) channel->subscriberCreateAnswer(connection->handleId(), sdp, partialAnswer);
    // Only the streams our answer takes have started (a section refused, say for its codec, has not).
    StreamInfos started;
    if (subscribe) {
      std::vector<std::string> taken;
      // Without a peer connection the list stays empty, and audio and video streams that have a
      // mid then do not count as started.
      if (auto pc = connection->pc()) {
        for (const auto& t : pc->transceivers()) {
          if (t && receivesOn(*t)) taken.push_back(t->mid());
        }
      }
      for (const auto& stream : filteredStream) {
        const bool media = stream && (stream->type == "audio" || stream->type == "video");
        // Other stream types pass unchecked, since in WebRTC only audio and video sections have
        // transceivers. With audio on mid 0 and video on mid 1, and only mid 0 receiving, the
        // audio stream alone is reported.
        if (stream && (!media || !stream->mid || std::find(taken.begin(), taken.end(), *stream->mid) != taken.end())) {
          started.push_back(stream);
        }
      }
    }
    if (subscribe) self->reportStreamsStarted(true, started);
    else self->reportStreamsStopped(true, filteredStream);
    // Reached only on success, as the error branch returns earlier.
    self->releaseHeldTransceivers(connection);
  });
}

// Updates the channel's record for each stream and, on success, tells the delegate with state 1.
// With started false only the record changes. Without a signaling channel nothing is reported at
// all.
void RTCClient::reportStreamsStarted(bool started, const StreamInfos& streams) {
  auto channel = signalingChannel();
  if (!channel) return;
  RTCClient* self = this;
  for (const auto& stream : streams) {
    if (!stream) continue;
    channel->setUserStreamState(started, stream->feedId, stream->type);
    const int mediaType = RTCRoomUtils::getMediaType(stream->type.value_or(""));
    if (!started || (mediaType != 1 && mediaType != 2)) continue;
    auto user = channel->getUserWithID(stream->feedId);
    const std::string name = user ? user->userName : "";
    const int64_t feedId = stream->feedId.value_or(0);
    const std::string desc = stream->desc.value_or("");
    notifyDelegateOnMain([self, feedId, name, desc, mediaType](RTCClientDelegate& d) {
      d.onStreamChangeState(self, feedId, name, desc, 1, mediaType);
    });
  }
}

// The flag is inverted for the channel: stopped true stores the stream as not started. Unlike
// reportStreamsStarted, the name comes from the stream itself, so the delegate is told, with state
// 2, even when there is no channel.
void RTCClient::reportStreamsStopped(bool stopped, const StreamInfos& streams) {
  auto channel = signalingChannel();
  RTCClient* self = this;
  for (const auto& stream : streams) {
    if (!stream) continue;
    if (channel) channel->setUserStreamState(!stopped, stream->feedId, stream->type);
    const int mediaType = RTCRoomUtils::getMediaType(stream->type.value_or(""));
    if (mediaType != 1 && mediaType != 2) continue;
    const int64_t feedId = stream->feedId.value_or(0);
    const std::string name = stream->dispaly.value_or("");
    const std::string desc = stream->desc.value_or("");
    notifyDelegateOnMain([self, feedId, name, desc, mediaType](RTCClientDelegate& d) {
      d.onStreamChangeState(self, feedId, name, desc, 2, mediaType);
    });
  }
}

namespace {

// Builds the details sent with the warning. An unknown user leaves just the code, as in {"code":
// 480}; a user without an id still gets a name.
Json::Value duplicateWarning(int code, const std::shared_ptr<RtcRoomUserInfo>& user) {
  Json::Value ext(Json::objectValue);
  ext["code"] = code;
  if (user) {
    if (user->userID) ext["uid"] = static_cast<Json::Int64>(*user->userID);
    ext["name"] = user->userName;
  }
  return ext;
}

}  // namespace

void RTCClient::onSubscribeUserAbnormal(int64_t userId, bool subscribing) {
  auto channel = signalingChannel();
  const Json::Value ext = duplicateWarning(480, channel ? channel->getUserWithID(userId) : nullptr);
  RTCClient* self = this;
  notifyDelegateOnMain([self, ext](RTCClientDelegate& d) { d.didWarn(self, 700, "SUBSRIBE_DUPLICATE_FAIL", ext); });
  // The remote tracks are removed only when no subscription is under way. This call goes straight
  // to the delegate on the current thread, while the warning goes through notifyDelegateOnMain.
  if (!subscribing) {
    if (auto d = delegate()) d->didRemoveRemoteVideoAudioTrackWithStreamID(this, "janus", userId);
  }
}

// Only warns: the subscribing flag has no effect here and no track is removed.
void RTCClient::onUnSubscribeUserAbnormal(int64_t userId, bool subscribing) {
  (void)subscribing;
  auto channel = signalingChannel();
  const Json::Value ext = duplicateWarning(481, channel ? channel->getUserWithID(userId) : nullptr);
  RTCClient* self = this;
  notifyDelegateOnMain([self, ext](RTCClientDelegate& d) { d.didWarn(self, 700, "UNSUBSRIBE_DUPLICATE_FAIL", ext); });
}
