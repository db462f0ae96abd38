#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/ns_models.h"

// What CindraMessage decodes, and every text it wants sent. All methods are required.
// onSendMessage runs on the thread of the operation that produced the text; every other method runs
// inside CindraMessage::processMessage, on its caller's thread, and may call the facade back.
class CindraMessageDelegate {
 public:
  virtual ~CindraMessageDelegate() = default;

  // direction 0 publisher, 1 subscriber; type is the protocol's MessageType (0 to 4).
  virtual void onSendMessage(int64_t direction, int64_t type, const std::string& message) = 0;
  virtual void onRemotePublisherList(const std::vector<NSPublisherInfo>& publishers) = 0;
  virtual void onRemotePublishingStream(const NSPublisherInfo& publisher) = 0;
  virtual void onRemotePublishStreamAuto(int64_t handleId, const std::string& mid, const std::string& type,
                                         const std::string& feedMid, int32_t feedId) = 0;
  virtual void onReceiveUserEvent(const NSUserEvent& event) = 0;
  virtual void onRemoteUserLeaved(int64_t userId, const std::string& display) = 0;
  virtual void onRemoteUserJoined(const NSPublisherInfo& publisher) = 0;
  virtual void onReceiveUserBroadcastState(const NSUserState& state) = 0;
  virtual void onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) = 0;
  virtual void onReceiveUserCustomMessage(int64_t fromUserId, int64_t toUserId, const std::string& message,
                                          bool broadcast) = 0;
  virtual void onMRtcUp(int64_t handleId, const std::string& clientIp) = 0;
  virtual void onSlowLink(int64_t handleId, bool uplink, const std::string& mid, const std::string& type,
                          int32_t nacks) = 0;
  virtual void onShutdown(int64_t handleId, int32_t code) = 0;
};
