/*
 * Declares the link between a data-channel handler and the CindraMessage that owns it. Requests go
 * in through handler(), and what the handler produces comes out through the callback methods,
 * which look up the owner's delegate on each call. Wrapper and owner can refer to each other, so
 * the strong reference held here lasts until the wrapper is deleted.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/rtc_datachannel_handler.h"

// Forward declarations are enough here, since the header uses both classes only inside shared_ptr.
class CindraMessage;
class CindraMessageDelegate;

// Binds the handler's fourteen callbacks to the owner's delegate, turning records into model objects.
// Holds its owner strongly; the owner's destroy() deletes it, which deletes the handler first.
class RtcDataChannelWrapper {
 public:
  explicit RtcDataChannelWrapper(std::shared_ptr<CindraMessage> owner);
  ~RtcDataChannelWrapper();
  // Copying is ruled out because the handler's lambdas hold this object's address.
  RtcDataChannelWrapper(const RtcDataChannelWrapper&) = delete;
  RtcDataChannelWrapper& operator=(const RtcDataChannelWrapper&) = delete;

  // The reference is valid only as long as this wrapper; don't keep it past the owner's destroy().
  rtc_datachannel_handler::RtcDataChannelHandler& handler() { return *handler_; }

  void callbackSendMessage(rtc_datachannel_handler::DataChannelDirection direction,
                           rtc_datachannel_handler::MessageType type, const std::string& text);
  void callbackOnMRTCUp(const rtc_datachannel_handler::MRTCUpInfo& info);
  void callbackOnPublisherMediaState(const rtc_datachannel_handler::MediaStateInfo& info);
  void callbackOnSlowLink(const rtc_datachannel_handler::SlowLinkInfo& info);
  void callbackOnFeedInfo(const rtc_datachannel_handler::FeedInfo& info);
  void callbackOnPublisherList(const std::vector<rtc_datachannel_handler::PublisherInfo>& list);
  void callbackOnAudioLevels(const std::vector<rtc_datachannel_handler::AudioLevel>& levels);
  void callbackOnRemoteUserPublishStream(const rtc_datachannel_handler::PublisherInfo& info);
  void callbackOnRemoteUserLeaved(uint64_t userId, const std::string& display);
  void callbackOnRemoteUserJoined(const rtc_datachannel_handler::PublisherInfo& info);
  void callbackOnUserEvent(const rtc_datachannel_handler::UserEvent& event);
  void callbackOnUserBroadcastState(const rtc_datachannel_handler::UserState& state);
  void callbackOnUserCustomMessage(const rtc_datachannel_handler::UserCustomMessage& message);
  void callbackOnShutdown(const rtc_datachannel_handler::ShutdownInfo& info);

 private:
  // Read anew for every record: nullptr drops it.
  std::shared_ptr<CindraMessageDelegate> delegate() const;

  // Members are destroyed in reverse order, which would release owner_ first. The destructor
  // resets handler_ explicitly to get the opposite order, so keep that reset.
  std::unique_ptr<rtc_datachannel_handler::RtcDataChannelHandler> handler_;
  std::shared_ptr<CindraMessage> owner_;
};
