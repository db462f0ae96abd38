#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/cindra_message_delegate.h"
#include "cindra_core/source/datachannel_handler/ns_models.h"
#include "cindra_core/source/datachannel_handler/rtc_datachannel_records.h"

class RtcDataChannelWrapper;

// Front of the data-channel room protocol for the pruned-mode session. It keeps no protocol state:
// it converts model records and passes them through its wrapper, which keeps this facade alive until
// destroy(). After destroy() every operation does nothing and no delegate method or completion is
// called. Operations may come from any thread; received texts are processed one at a time.
class CindraMessage : public std::enable_shared_from_this<CindraMessage> {
 public:
  using ResponseBlock = std::function<void(const NSSignalResponse&)>;

  // The facade with its wrapper and handler ("new").
  static std::shared_ptr<CindraMessage> create();
  ~CindraMessage();

  void setup(std::weak_ptr<CindraMessageDelegate> delegate);
  void setDelegate(std::weak_ptr<CindraMessageDelegate> delegate);
  std::shared_ptr<CindraMessageDelegate> delegate() const;
  void destroy();

  void processMessage(const std::string& text);
  void setRoomBaseData(const NSRoomBaseData& data);
  void sendUserCustomMessage(const std::string& message, int64_t fromUserId, int64_t toUserId, bool reliable);
  void broadcastEvent(const NSUserEvent& event);
  void broadcastUserState(const NSUserState& state);
  void configurePublishStream(const std::vector<NSConfiguredPublishStreamInfo>& streams, ResponseBlock responseBlock);
  void configurePublishState(const std::vector<NSConfiguredPublishStreamInfo>& streams, ResponseBlock responseBlock);
  void configureSubscribedStream(const std::vector<NSConfiguredStreamInfo>& streams, ResponseBlock responseBlock);
  void subscribeStream(const std::vector<NSRtcStreamInfo>& streams, ResponseBlock responseBlock);
  void switchStream(const std::vector<NSRtcStreamInfo>& streams, ResponseBlock responseBlock);
  void unsubscribe(const std::vector<NSConfiguredStreamInfo>& streams, ResponseBlock responseBlock);
  NSSignalResponse getSignalResponse(const rtc_datachannel_handler::SignalResponse& response) const;

 private:
  CindraMessage() = default;
  std::shared_ptr<RtcDataChannelWrapper> wrapper() const;
  rtc_datachannel_handler::SignalCompletion Completion(ResponseBlock responseBlock);

  mutable std::mutex mutex_;
  std::shared_ptr<RtcDataChannelWrapper> wrapper_;
  std::weak_ptr<CindraMessageDelegate> delegate_;
};
