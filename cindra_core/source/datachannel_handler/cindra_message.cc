/*
 * Translates calls made with NS-style records into the records of rtc_datachannel_handler and
 * passes them to the handler inside the wrapper. Each call takes its own reference to the wrapper
 * under the mutex and uses it after unlocking, so the handler runs without the lock held. Once
 * destroy() has run there is no wrapper and these calls do nothing. Answers return through
 * Completion, which converts them with getSignalResponse and hands them to the caller's block.
 */
#include "cindra_core/source/datachannel_handler/cindra_message.h"

#include "cindra_core/source/datachannel_handler/rtc_datachannel_wrapper.h"
#include "cindra_core/source/log/cindra_log.h"

using namespace rtc_datachannel_handler;

namespace {

// Stream types and indexes keep their low 32 bits in the records.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// Negative ids keep their bit pattern: -1 becomes 18446744073709551615, and getSignalResponse
// casts handle ids back the same way.
uint64_t U64(int64_t v) { return static_cast<uint64_t>(v); }

// Without with_method the method is sent as an empty string; configurePublishState is the one
// caller that passes it on.
std::vector<ConfiguredPublishStreamInfo> ToPublishStreams(const std::vector<NSConfiguredPublishStreamInfo>& in,
                                                          bool with_method) {
  std::vector<ConfiguredPublishStreamInfo> out;
  for (const auto& s : in) out.push_back({Low32(s.streamType), s.mid, s.sending, with_method ? s.method : ""});
  return out;
}

std::vector<ConfiguredStreamInfo> ToStreams(const std::vector<NSConfiguredStreamInfo>& in) {
  std::vector<ConfiguredStreamInfo> out;
  for (const auto& s : in) out.push_back({Low32(s.streamType), U64(s.userId), s.mid, s.receive});
  return out;
}

std::vector<RtcStreamInfo> ToFeeds(const std::vector<NSRtcStreamInfo>& in) {
  std::vector<RtcStreamInfo> out;
  for (const auto& f : in) {
    RtcStreamInfo feed;
    feed.feedId = U64(f.feedId);
    // A feed without a stream list is still sent, with no streams, so the output has as many feeds
    // as the input.
    if (f.streams) {
      for (const auto& s : *f.streams) feed.streams.push_back({Low32(s.streamType), s.feedMid, s.mid, Low32(s.midIndex)});
    }
    out.push_back(std::move(feed));
  }
  return out;
}

}  // namespace

std::shared_ptr<CindraMessage> CindraMessage::create() {
  std::shared_ptr<CindraMessage> message(new CindraMessage());
  // The wrapper takes a shared pointer to the message, so the message must be owned before the
  // wrapper is made. Each then holds the other, and the pair stays alive until destroy() breaks
  // the cycle.
  message->wrapper_ = std::make_shared<RtcDataChannelWrapper>(message);
  return message;
}

CindraMessage::~CindraMessage() { cindra_nslog("CindraMessage dealloc"); }

void CindraMessage::setup(std::weak_ptr<CindraMessageDelegate> delegate) { setDelegate(std::move(delegate)); }

void CindraMessage::setDelegate(std::weak_ptr<CindraMessageDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<CindraMessageDelegate> CindraMessage::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Null when no delegate was set or it no longer exists, since the facade does not keep it alive.
  return delegate_.lock();
}

// Returns a copy of the pointer, so the wrapper outlives the caller's use of it even if destroy()
// runs meanwhile on another thread.
std::shared_ptr<RtcDataChannelWrapper> CindraMessage::wrapper() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wrapper_;
}

void CindraMessage::destroy() {
  std::shared_ptr<RtcDataChannelWrapper> wrapper;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moved out under the lock but released after it: tear-down code that called wrapper() or
    // delegate() would otherwise wait for the mutex this thread holds. A second destroy() finds
    // nothing to release.
    wrapper = std::move(wrapper_);
    wrapper_.reset();
    delegate_.reset();
  }
  CINDRA_LOG(CINDRA_LOG_NOTICE, "CindraMessage destroy!");
  // An operation still running on another thread keeps its own reference until it returns; the last
  // reference deletes the handler and then lets go of this facade.
  wrapper.reset();
}

void CindraMessage::processMessage(const std::string& text) {
  if (auto w = wrapper()) w->handler().process_message(text);
}

void CindraMessage::setRoomBaseData(const NSRoomBaseData& data) {
  if (auto w = wrapper()) {
    w->handler().set_room_base_data(U64(data.userId), U64(data.roomId), U64(data.publisherHandleId),
                                    U64(data.subscriberHandleld));
  }
}

void CindraMessage::sendUserCustomMessage(const std::string& message, int64_t fromUserId, int64_t toUserId,
                                          bool reliable) {
  if (auto w = wrapper()) {
    // The fourth field tells the handler that toUserId is 0; both ids are passed unchanged in any
    // case.
    w->handler().send_user_custom_message({U64(fromUserId), U64(toUserId), message, toUserId == 0, reliable});
  }
}

void CindraMessage::broadcastEvent(const NSUserEvent& event) {
  auto w = wrapper();
  if (!w) return;
  UserEvent e;
  e.type = Low32(event.type);
  e.userId = U64(event.userId);
  e.nickname = event.nickName;
  // A missing list and an empty one look the same to the handler.
  if (event.streamsInfo) e.streams = ToPublishStreams(*event.streamsInfo, false);
  w->handler().broadcast_user_event(e);
}

void CindraMessage::broadcastUserState(const NSUserState& state) {
  auto w = wrapper();
  if (!w) return;
  UserState s;
  s.userId = U64(state.userId);
  s.nickname = state.nickName;
  s.attribute = state.attribute;
  s.broadcastInfo = state.broadcastInfo;
  if (state.streamsInfo) s.streams = ToPublishStreams(*state.streamsInfo, false);
  w->handler().broadcast_user_state(s);
}

// Turns a caller's block into the callback type of the handler. An empty block is allowed: the
// request is still sent and its response is dropped.
SignalCompletion CindraMessage::Completion(ResponseBlock responseBlock) {
  // Holds this facade until the response arrives or the handler goes.
  return [self = shared_from_this(), responseBlock = std::move(responseBlock)](SignalResponse response) {
    if (!responseBlock) return;
    responseBlock(self->getSignalResponse(response));
  };
}

void CindraMessage::configurePublishStream(const std::vector<NSConfiguredPublishStreamInfo>& streams,
                                           ResponseBlock responseBlock) {
  auto w = wrapper();
  // With no wrapper or an empty list nothing is sent and responseBlock is never called, so a
  // caller must not wait for it. The other request methods below follow the same rule.
  if (!w || streams.empty()) return;
  w->handler().configure_publish_streams(ToPublishStreams(streams, false), Completion(std::move(responseBlock)));
}

void CindraMessage::configurePublishState(const std::vector<NSConfiguredPublishStreamInfo>& streams,
                                          ResponseBlock responseBlock) {
  auto w = wrapper();
  if (!w || streams.empty()) return;
  // Here `method` is kept, unlike in configurePublishStream, which takes the same records.
  w->handler().pause_resume_streams(ToPublishStreams(streams, true), Completion(std::move(responseBlock)));
}

void CindraMessage::configureSubscribedStream(const std::vector<NSConfiguredStreamInfo>& streams,
                                              ResponseBlock responseBlock) {
  auto w = wrapper();
  if (!w || streams.empty()) return;
  w->handler().configure_subscribe_streams(ToStreams(streams), Completion(std::move(responseBlock)));
}

void CindraMessage::subscribeStream(const std::vector<NSRtcStreamInfo>& streams, ResponseBlock responseBlock) {
  auto w = wrapper();
  if (!w || streams.empty()) return;
  w->handler().subscribe_streams(ToFeeds(streams), Completion(std::move(responseBlock)));
}

void CindraMessage::switchStream(const std::vector<NSRtcStreamInfo>& streams, ResponseBlock responseBlock) {
  auto w = wrapper();
  if (!w || streams.empty()) return;
  w->handler().switch_streams(ToFeeds(streams), Completion(std::move(responseBlock)));
}

// Takes the same records as configureSubscribedStream, and their receive flag is passed along as
// well.
void CindraMessage::unsubscribe(const std::vector<NSConfiguredStreamInfo>& streams, ResponseBlock responseBlock) {
  auto w = wrapper();
  if (!w || streams.empty()) return;
  w->handler().unsubscribe_streams(ToStreams(streams), Completion(std::move(responseBlock)));
}

NSSignalResponse CindraMessage::getSignalResponse(const SignalResponse& response) const {
  NSSignalResponse out;
  out.handleId = static_cast<int64_t>(response.handleId);
  // out.streams is left unset when the response names no streams, so a reader of the result must
  // check for its presence before using it.
  if (!response.streams.empty()) {
    std::vector<NSSignalStreamResponse> streams;
    for (const auto& s : response.streams) {
      streams.push_back(NSSignalStreamResponse::initWithMid(s.mid, s.action, s.type, s.success));
    }
    out.streams = std::move(streams);
  }
  return out;
}
