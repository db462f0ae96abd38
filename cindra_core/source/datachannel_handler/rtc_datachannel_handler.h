/*
 * Declares the surface of the room protocol in three groups: received texts in, requests and
 * broadcasts out, and callback registration. The core is held by pointer and merely
 * forward-declared, so includers do not pull in its JSON dependency. Register the callbacks first,
 * then feed texts through process_message().
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_records.h"

namespace rtc_datachannel_handler {

// Enough for the unique_ptr member and the reference returned below; using that reference needs
// the internal header.
class RtcDataChannelHandlerInternal;

// Public front of the room protocol: forwards every call to its own RtcDataChannelHandlerInternal.
// Destroying it drops the callbacks and the pending completions uncalled.
class RtcDataChannelHandler {
 public:
  RtcDataChannelHandler();
  ~RtcDataChannelHandler();
  // Deleting the copy also leaves the class without a move, so internal_ cannot become null by
  // being moved from.
  RtcDataChannelHandler(const RtcDataChannelHandler&) = delete;
  RtcDataChannelHandler& operator=(const RtcDataChannelHandler&) = delete;

  // Callbacks and completions raised by this text run before it returns, on the calling thread.
  void process_message(const std::string& text);
  void set_room_base_data(uint64_t userId, uint64_t roomId, uint64_t publisherHandleId, uint64_t subscriberHandleId);
  // `done` may never run: the core forgets a request that stays unanswered too long or is pushed
  // out of its full table.
  void configure_publish_streams(std::vector<ConfiguredPublishStreamInfo> streams, SignalCompletion done);
  void pause_resume_streams(std::vector<ConfiguredPublishStreamInfo> streams, SignalCompletion done);
  void subscribe_streams(std::vector<RtcStreamInfo> feeds, SignalCompletion done);
  void switch_streams(std::vector<RtcStreamInfo> feeds, SignalCompletion done);
  void unsubscribe_streams(std::vector<ConfiguredStreamInfo> streams, SignalCompletion done);
  void configure_subscribe_streams(std::vector<ConfiguredStreamInfo> streams, SignalCompletion done);
  void broadcast_user_event(UserEvent event);
  void broadcast_user_state(UserState state);
  void send_user_custom_message(UserCustomMessage message);

  void set_send_message_callback(SendMessageCallback cb);
  void set_mrtcup_callback(MRTCUpCallback cb);
  void set_media_state_callback(MediaStateCallback cb);
  void set_slow_link_callback(SlowLinkCallback cb);
  void set_feed_info_callback(FeedInfoCallback cb);
  void set_publisher_list_callback(PublisherListCallback cb);
  void set_audio_levels_callback(AudioLevelsCallback cb);
  void set_publisher_stream_callback(PublisherStreamCallback cb);
  void set_user_leaved_callback(UserLeavedCallback cb);
  void set_user_joined_callback(UserJoinedCallback cb);
  void set_user_event_callback(UserEventCallback cb);
  void set_user_state_callback(UserStateCallback cb);
  void set_custom_message_callback(CustomMessageCallback cb);
  void set_shutdown_callback(ShutdownCallback cb);

  // Direct access to the core, for instance to set its clock or transaction id source. The
  // reference is valid as long as this object lives.
  RtcDataChannelHandlerInternal& internal() { return *internal_; }

 private:
  // Sole owner of the core, and with it of the callbacks and pending completions.
  std::unique_ptr<RtcDataChannelHandlerInternal> internal_;
};

}  // namespace rtc_datachannel_handler
