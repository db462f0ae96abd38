/*
 * Passes each call on to the protocol core that the handler owns, adding no checks, locks or state
 * of its own. Requests and received texts go into the core, while results come back through the
 * callbacks stored in it, inside the call that raised them. Callbacks are plain fields of the core
 * written without a lock, so they have to be in place before the first text is processed.
 */
#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler.h"

#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler_internal.h"

namespace rtc_datachannel_handler {

// The core is created here and never replaced, which is why the forwarding methods use internal_
// without a null test.
RtcDataChannelHandler::RtcDataChannelHandler() : internal_(std::make_unique<RtcDataChannelHandlerInternal>()) {}
// Defaulted here and not in the header because unique_ptr needs the complete core type to delete
// it.
RtcDataChannelHandler::~RtcDataChannelHandler() = default;

void RtcDataChannelHandler::process_message(const std::string& text) { internal_->process_message(text); }
// All four ids have the same type, so a swapped pair would compile; keep the order user, room,
// publisher handle, subscriber handle.
void RtcDataChannelHandler::set_room_base_data(uint64_t userId, uint64_t roomId, uint64_t publisherHandleId,
                                               uint64_t subscriberHandleId) {
  internal_->set_room_base_data(userId, roomId, publisherHandleId, subscriberHandleId);
}
// The core takes the list by const reference, so this by-value copy keeps it alive for the whole
// call; the completion is moved on. The other stream requests work the same way.
void RtcDataChannelHandler::configure_publish_streams(std::vector<ConfiguredPublishStreamInfo> streams,
                                                      SignalCompletion done) {
  internal_->configure_publish_streams(streams, std::move(done));
}
// Takes the same record type as configure_publish_streams but is a separate core operation, so the
// two are not interchangeable.
void RtcDataChannelHandler::pause_resume_streams(std::vector<ConfiguredPublishStreamInfo> streams,
                                                 SignalCompletion done) {
  internal_->pause_resume_streams(streams, std::move(done));
}
void RtcDataChannelHandler::subscribe_streams(std::vector<RtcStreamInfo> feeds, SignalCompletion done) {
  internal_->subscribe_streams(feeds, std::move(done));
}
void RtcDataChannelHandler::switch_streams(std::vector<RtcStreamInfo> feeds, SignalCompletion done) {
  internal_->switch_streams(feeds, std::move(done));
}
void RtcDataChannelHandler::unsubscribe_streams(std::vector<ConfiguredStreamInfo> streams, SignalCompletion done) {
  internal_->unsubscribe_streams(streams, std::move(done));
}
void RtcDataChannelHandler::configure_subscribe_streams(std::vector<ConfiguredStreamInfo> streams,
                                                        SignalCompletion done) {
  internal_->configure_subscribe_streams(streams, std::move(done));
}
void RtcDataChannelHandler::broadcast_user_event(UserEvent event) { internal_->broadcast_user_event(event); }
void RtcDataChannelHandler::broadcast_user_state(UserState state) { internal_->broadcast_user_state(state); }
void RtcDataChannelHandler::send_user_custom_message(UserCustomMessage message) {
  internal_->send_user_custom_message(message);
}

// Assigning replaces the former callback. This one carries outgoing texts; the setters below serve
// what is received.
void RtcDataChannelHandler::set_send_message_callback(SendMessageCallback cb) { internal_->send_message = std::move(cb); }
// The receiving code tests such a callback before use, so an empty function simply turns its
// notification off.
void RtcDataChannelHandler::set_mrtcup_callback(MRTCUpCallback cb) { internal_->mrtcup = std::move(cb); }
void RtcDataChannelHandler::set_media_state_callback(MediaStateCallback cb) { internal_->media_state = std::move(cb); }
void RtcDataChannelHandler::set_slow_link_callback(SlowLinkCallback cb) { internal_->slow_link = std::move(cb); }
void RtcDataChannelHandler::set_feed_info_callback(FeedInfoCallback cb) { internal_->feed_info = std::move(cb); }
void RtcDataChannelHandler::set_publisher_list_callback(PublisherListCallback cb) {
  internal_->publisher_list = std::move(cb);
}
void RtcDataChannelHandler::set_audio_levels_callback(AudioLevelsCallback cb) { internal_->audio_levels = std::move(cb); }
// Raised for "published", which names one stream per text, while the list callback above gets all
// publishers in one call.
void RtcDataChannelHandler::set_publisher_stream_callback(PublisherStreamCallback cb) {
  internal_->publisher_stream = std::move(cb);
}
// Raised by the server's "leaved" event. A client's own announcement of the same name goes to the
// user event callback instead, and the same split holds for "joined".
void RtcDataChannelHandler::set_user_leaved_callback(UserLeavedCallback cb) { internal_->user_leaved = std::move(cb); }
void RtcDataChannelHandler::set_user_joined_callback(UserJoinedCallback cb) { internal_->user_joined = std::move(cb); }
void RtcDataChannelHandler::set_user_event_callback(UserEventCallback cb) { internal_->user_event = std::move(cb); }
void RtcDataChannelHandler::set_user_state_callback(UserStateCallback cb) { internal_->user_state = std::move(cb); }
// Broadcast, direct and unreliable messages all end here; the record's two flags tell them apart.
void RtcDataChannelHandler::set_custom_message_callback(CustomMessageCallback cb) {
  internal_->custom_message = std::move(cb);
}
void RtcDataChannelHandler::set_shutdown_callback(ShutdownCallback cb) { internal_->shutdown = std::move(cb); }

}  // namespace rtc_datachannel_handler
