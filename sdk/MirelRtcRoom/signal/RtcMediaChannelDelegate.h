#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cindra_core/source/datachannel_handler/ns_models.h"
#include "sdk/MirelRtcRoom/model/RtcRoomEventRecords.h"

// A pre-allocated receive track of the subscriber connection, opaque to the media channel: the
// session puts its engine tracks in and gets the same objects back.
using RtcMediaTrack = std::shared_ptr<void>;

// What the media channel reports to the session. Data-channel reports come on the media channel's
// process-wide serial queue (on the delivering thread in a screen share and for shutdown notices);
// slot reports come on the caller's thread. None may block on that queue.
class RtcMediaChannelDelegate {
 public:
  virtual ~RtcMediaChannelDelegate() = default;

  // direction 0 publisher, else subscriber; type is the data-channel message type (0 to 6).
  virtual void onSendMessage(int64_t direction, int64_t type, const std::string& message) = 0;
  virtual void didNotifyMessageArrival(const RtcMessageInfo& info) = 0;
  virtual void onAudioVolumeIndication(const std::vector<NSAudioLevel>& levels) = 0;
  // streamType 0 audio, 1 video.
  virtual void onReceiveRemoteTrack(int64_t userId, int streamType, const std::string& nickName,
                                    const std::string& ssrc, const std::string& mid, const RtcMediaTrack& track) = 0;
  virtual void onRemotePublishStateChange(int streamType, int64_t feedId, bool streaming) = 0;
  virtual void onRemoveRemoteUser(int64_t userId, const std::string& nickName, bool isSubscribed,
                                  bool isLeaving) = 0;
  // Never sent by the media channel.
  virtual void onLeaving(int64_t handleId, int64_t feedId) = 0;
  virtual void onMRtcUp(int64_t handleId, const std::string& clientIp) = 0;
  virtual bool enableSubscribeRemoteUserId(int64_t userId) = 0;
  virtual bool onReceivedBroadcastMessage(const std::string& message) = 0;
  virtual void setVolume(float volume, const RtcMediaTrack& audioTrack) = 0;
  virtual void notifyRemotePublishResult(bool published, int64_t nsUserId) = 0;
  virtual void onShutdown(int64_t handleId, int code) = 0;
};
