/*
 * Forwards what the handler reports to the delegate of the owning CindraMessage. The constructor
 * registers one lambda per handler callback; each calls a method here that fetches the delegate,
 * converts the record into the NS model types and passes it on. Without a delegate the record is
 * dropped, nothing is queued. Some conversions also narrow the data: empty lists are not reported,
 * and a published-stream notice carries a single stream.
 */
#include "cindra_core/source/datachannel_handler/rtc_datachannel_wrapper.h"

#include "cindra_core/source/datachannel_handler/cindra_message.h"

using namespace rtc_datachannel_handler;

namespace {

// Ids travel as unsigned 64-bit and keep all their bits as signed integers.
int64_t Id(uint64_t v) { return static_cast<int64_t>(v); }

// The model takes display before attribute, the reverse of their order in PublisherInfo. Both are
// strings, so swapping them would still compile.
NSPublisherInfo ToPublisher(const PublisherInfo& p) {
  std::vector<NSPublisherStream> streams;
  for (const auto& s : p.streams) streams.push_back(NSPublisherStream::initWithType(s.type, s.mid, s.connected));
  return NSPublisherInfo::initWithUserId(Id(p.userId), p.display, p.attribute, std::move(streams));
}

// An empty list becomes nullopt, so delegates see "no stream information" instead of an empty
// list. The method text is not carried over and is passed as "".
std::optional<std::vector<NSConfiguredPublishStreamInfo>> ToStreams(const std::vector<ConfiguredPublishStreamInfo>& in) {
  if (in.empty()) return std::nullopt;
  std::vector<NSConfiguredPublishStreamInfo> out;
  for (const auto& s : in) out.push_back(NSConfiguredPublishStreamInfo::initWithType(s.type, s.mid, s.sending, ""));
  return out;
}

}  // namespace

// Creates the handler and connects its callbacks. The lambdas keep a plain pointer to this
// wrapper, so it must stay at the same address and outlive the handler; that is why the class
// can't be copied and the destructor removes the handler first.
RtcDataChannelWrapper::RtcDataChannelWrapper(std::shared_ptr<CindraMessage> owner)
    : handler_(std::make_unique<RtcDataChannelHandler>()), owner_(std::move(owner)) {
  RtcDataChannelHandler& h = *handler_;
  h.set_send_message_callback(
      [this](DataChannelDirection d, MessageType t, const std::string& text) { callbackSendMessage(d, t, text); });
  h.set_mrtcup_callback([this](MRTCUpInfo i) { callbackOnMRTCUp(i); });
  h.set_media_state_callback([this](MediaStateInfo i) { callbackOnPublisherMediaState(i); });
  h.set_slow_link_callback([this](SlowLinkInfo i) { callbackOnSlowLink(i); });
  h.set_feed_info_callback([this](FeedInfo i) { callbackOnFeedInfo(i); });
  h.set_publisher_list_callback([this](std::vector<PublisherInfo> l) { callbackOnPublisherList(l); });
  h.set_audio_levels_callback([this](std::vector<AudioLevel> l) { callbackOnAudioLevels(l); });
  h.set_publisher_stream_callback([this](PublisherInfo i) { callbackOnRemoteUserPublishStream(i); });
  h.set_user_leaved_callback([this](uint64_t id, std::string display) { callbackOnRemoteUserLeaved(id, display); });
  h.set_user_joined_callback([this](PublisherInfo i) { callbackOnRemoteUserJoined(i); });
  h.set_user_event_callback([this](UserEvent e) { callbackOnUserEvent(e); });
  h.set_user_state_callback([this](UserState s) { callbackOnUserBroadcastState(s); });
  h.set_custom_message_callback([this](UserCustomMessage m) { callbackOnUserCustomMessage(m); });
  h.set_shutdown_callback([this](ShutdownInfo i) { callbackOnShutdown(i); });
}

RtcDataChannelWrapper::~RtcDataChannelWrapper() {
  // The handler goes while owner_ is still set, so a callback made during its destruction can
  // still look up the delegate. Releasing owner_ afterwards may destroy the owner, if this was the
  // last reference.
  handler_.reset();
  owner_.reset();
}

// Returns a shared pointer, which callers keep in a local variable so that the delegate stays
// alive for the whole call, even if the owner's delegate is replaced meanwhile.
std::shared_ptr<CindraMessageDelegate> RtcDataChannelWrapper::delegate() const {
  return owner_ ? owner_->delegate() : nullptr;
}

void RtcDataChannelWrapper::callbackSendMessage(DataChannelDirection direction, MessageType type,
                                                const std::string& text) {
  if (auto d = delegate()) d->onSendMessage(direction, type, text);
}

void RtcDataChannelWrapper::callbackOnMRTCUp(const MRTCUpInfo& info) {
  if (auto d = delegate()) d->onMRtcUp(Id(info.handleId), info.clientUdpIp);
}

// The delegate has no method for media states: they end here.
void RtcDataChannelWrapper::callbackOnPublisherMediaState(const MediaStateInfo&) {}

void RtcDataChannelWrapper::callbackOnSlowLink(const SlowLinkInfo& info) {
  if (auto d = delegate()) d->onSlowLink(Id(info.handleId), info.uplink, info.mid, info.type, info.nacks);
}

void RtcDataChannelWrapper::callbackOnFeedInfo(const FeedInfo& info) {
  // The delegate takes feedMid before feedId, unlike the order in the record.
  if (auto d = delegate()) d->onRemotePublishStreamAuto(Id(info.handleId), info.mid, info.type, info.feedMid, info.feedId);
}

void RtcDataChannelWrapper::callbackOnPublisherList(const std::vector<PublisherInfo>& list) {
  auto d = delegate();
  // An empty list is not reported, so a delegate can't take silence to mean that its last known
  // list is still current.
  if (!d || list.empty()) return;
  std::vector<NSPublisherInfo> out;
  for (const auto& p : list) out.push_back(ToPublisher(p));
  d->onRemotePublisherList(out);
}

void RtcDataChannelWrapper::callbackOnAudioLevels(const std::vector<AudioLevel>& levels) {
  auto d = delegate();
  // As with the publisher list, an empty set of levels causes no call.
  if (!d || levels.empty()) return;
  std::vector<NSAudioLevel> out;
  for (const auto& l : levels) out.push_back(NSAudioLevel::initWithUserId(Id(l.userId), l.level, l.order));
  d->onAudioVolumeIndication(out);
}

// Reports only the first stream and leaves the attribute empty. A record with an audio and then a
// video stream reaches the delegate with audio alone; one without streams is not reported.
void RtcDataChannelWrapper::callbackOnRemoteUserPublishStream(const PublisherInfo& info) {
  auto d = delegate();
  if (!d || info.streams.empty()) return;
  const PublisherStream& s = info.streams.front();
  std::vector<NSPublisherStream> streams{NSPublisherStream::initWithType(s.type, s.mid, s.connected)};
  d->onRemotePublishingStream(NSPublisherInfo::initWithUserId(Id(info.userId), info.display, "", std::move(streams)));
}

void RtcDataChannelWrapper::callbackOnRemoteUserLeaved(uint64_t userId, const std::string& display) {
  if (auto d = delegate()) d->onRemoteUserLeaved(Id(userId), display);
}

// Unlike the published-stream notice, this passes on every stream and the attribute, and a user
// without streams is still reported.
void RtcDataChannelWrapper::callbackOnRemoteUserJoined(const PublisherInfo& info) {
  if (auto d = delegate()) d->onRemoteUserJoined(ToPublisher(info));
}

// type is passed through unchecked, so the delegate has to cope with values outside 0 to 3.
void RtcDataChannelWrapper::callbackOnUserEvent(const UserEvent& event) {
  auto d = delegate();
  if (!d) return;
  NSUserEvent e;
  e.type = event.type;
  e.userId = Id(event.userId);
  e.nickName = event.nickname;
  e.streamsInfo = ToStreams(event.streams);
  d->onReceiveUserEvent(e);
}

void RtcDataChannelWrapper::callbackOnUserBroadcastState(const UserState& state) {
  auto d = delegate();
  if (!d) return;
  NSUserState s;
  s.userId = Id(state.userId);
  s.nickName = state.nickname;
  s.attribute = state.attribute;
  s.broadcastInfo = state.broadcastInfo;
  s.streamsInfo = ToStreams(state.streams);
  d->onReceiveUserBroadcastState(s);
}

// The reliable flag is not passed on; the delegate learns only whether the message was a
// broadcast.
void RtcDataChannelWrapper::callbackOnUserCustomMessage(const UserCustomMessage& message) {
  if (auto d = delegate()) d->onReceiveUserCustomMessage(Id(message.from), Id(message.to), message.message, message.broadcast);
}

void RtcDataChannelWrapper::callbackOnShutdown(const ShutdownInfo& info) {
  if (auto d = delegate()) d->onShutdown(Id(info.handleId), info.code);
}
