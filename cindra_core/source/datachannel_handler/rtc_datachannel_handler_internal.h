#pragma once

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_records.h"

namespace rtc_datachannel_handler {

// The portable core of the data-channel room protocol. It owns no channel, thread or clock: received
// texts come in through process_message() and every outgoing text leaves through send_message.
// Callbacks are set before the first text and run on the caller's thread, inside the call that raised
// them. Requests may come from any thread: the transaction table has its own lock, never held while a
// completion or callback runs.
class RtcDataChannelHandlerInternal {
 public:
  // An unanswered request is forgotten after this long, and the table never holds more than
  // kMaxPendingTransactions (the oldest go first); forgotten completions are not called.
  static constexpr int64_t kTransactionLifetimeMs = 60000;
  static constexpr size_t kMaxPendingTransactions = 1024;

  RtcDataChannelHandlerInternal();

  void process_message(const std::string& text);
  void handle_message(const std::string& text);

  void set_room_base_data(uint64_t userId, uint64_t roomId, uint64_t publisherHandleId, uint64_t subscriberHandleId);
  void configure_publish_streams(const std::vector<ConfiguredPublishStreamInfo>& streams, SignalCompletion done);
  void pause_resume_streams(const std::vector<ConfiguredPublishStreamInfo>& streams, SignalCompletion done);
  void subscribe_streams(const std::vector<RtcStreamInfo>& feeds, SignalCompletion done);
  void switch_streams(const std::vector<RtcStreamInfo>& feeds, SignalCompletion done);
  void unsubscribe_streams(const std::vector<ConfiguredStreamInfo>& streams, SignalCompletion done);
  void configure_subscribe_streams(const std::vector<ConfiguredStreamInfo>& streams, SignalCompletion done);
  void broadcast_user_event(const UserEvent& event);
  void broadcast_user_state(const UserState& state);
  void send_user_custom_message(const UserCustomMessage& message);

  // Milliseconds of a monotonic clock (a steady clock unless a test gives its own).
  void set_clock(std::function<int64_t()> now_ms);
  // Test hook: where transaction ids come from.
  void set_transaction_id_source(std::function<std::string()> source);
  size_t pending_transactions() const;

  static std::string make_transaction_id();

  SendMessageCallback send_message;
  MRTCUpCallback mrtcup;
  MediaStateCallback media_state;
  SlowLinkCallback slow_link;
  FeedInfoCallback feed_info;
  PublisherListCallback publisher_list;
  AudioLevelsCallback audio_levels;
  PublisherStreamCallback publisher_stream;
  UserEventCallback user_event;
  UserStateCallback user_state;
  CustomMessageCallback custom_message;
  UserLeavedCallback user_leaved;
  UserJoinedCallback user_joined;
  ShutdownCallback shutdown;

 private:
  struct Pending {
    SignalCompletion done;
    int64_t created_ms = 0;
  };

  void handle_signal_response(const Json::Value& root);
  void handle_server_p2p_event(const Json::Value& root);
  void handle_server_broadcast_event(const Json::Value& root);
  void handle_client_broadcast_event(const Json::Value& root);
  void handle_user_message(const Json::Value& root, bool broadcast, bool reliable);
  void send_request(DataChannelDirection direction, uint64_t handle_id, const char* request, Json::Value data,
                    const Json::Value* top_level_id, SignalCompletion done);
  void send(DataChannelDirection direction, MessageType type, const Json::Value& root);
  // Under mutex_.
  void expire_locked(int64_t now);

  std::atomic<uint64_t> user_id_{0};
  std::atomic<uint64_t> room_id_{0};
  std::atomic<uint64_t> publisher_handle_id_{0};
  std::atomic<uint64_t> subscriber_handle_id_{0};

  mutable std::mutex mutex_;
  std::map<std::string, Pending> pending_;
  std::function<int64_t()> now_ms_;
  std::function<std::string()> id_source_;
};

}  // namespace rtc_datachannel_handler
