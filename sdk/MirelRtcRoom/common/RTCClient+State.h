#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCMediaStreamTrack.h"
#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "engine/sdk/MCloudRTCRtpSender.h"
#include "engine/sdk/MCloudRTCRtpTransceiver.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "sdk/MirelRtcRoom/common/RTCClient.h"
#include "sdk/MirelRtcRoom/common/RTCSettingContext.h"
#include "sdk/MirelRtcRoom/common/RtcDispatcherQ.h"
#include "sdk/MirelRtcRoom/common/RtcRoomClientData.h"
#include "sdk/MirelRtcRoom/common/RtcSeiMessageCtr.h"
#include "sdk/MirelRtcRoom/model/RtcRoomModel.h"
#include "sdk/MirelRtcRoom/signal/RtcJanusConnection.h"
#include "sdk/MirelRtcRoom/signal/RtcMediaChannel.h"
#include "sdk/MirelRtcRoom/signal/RtcSignalChannel.h"
#include "sdk/util/RTCSDPUtils.h"

// The session's fields. Guarded by RTCClient::mu_; copy what you need out under the lock and call
// out without it.
struct RTCClient::State {
  std::weak_ptr<RTCClientDelegate> delegate;
  std::shared_ptr<RtcRoomModel> roomModel;
  std::shared_ptr<RtcRoomClientData> clientData;
  std::shared_ptr<RtcSignalChannel> signalingChannel;
  // Tables made by createPeerConnectionFactory (nullopt before).
  std::optional<std::map<int64_t, std::shared_ptr<RtcJanusConnection>>> peerConnectionDict;
  std::optional<std::map<int64_t, int64_t>> audioLevelsDict;
  std::optional<std::map<int64_t, bool>> remoteVideoStatsDict;
  std::optional<std::map<int64_t, bool>> remoteAudioStatsDict;
  std::optional<std::map<int64_t, std::shared_ptr<MCloudRTCAudioTrack>>> audioTrackList;
  std::optional<std::vector<RtcNetworkStats>> networkQualityList;
  std::shared_ptr<MCloudRTCPeerConnectionFactory> factory;
  std::shared_ptr<RtcJanusConnection> publisherJC;
  std::shared_ptr<RtcJanusConnection> subscriberJC;
  std::shared_ptr<MCloudRTCDefaultVideoDecoderFactory> decoderFactory;
  std::shared_ptr<MCloudRTCDefaultVideoEncoderFactory> encoderFactory;
  std::shared_ptr<RtcDispatcherQ> publisherQ;
  std::shared_ptr<RtcDispatcherQ> subscriberQ;
  std::optional<std::map<std::string, std::shared_ptr<MCloudRTCMediaStreamTrack>>> mediaTrackDict;
  std::optional<std::map<std::string, std::shared_ptr<MCloudRTCRtpSender>>> mediaSenderDict;
  std::optional<std::map<std::string, std::shared_ptr<MCloudRTCRtpTransceiver>>> mediaTransceiverDict;
  std::shared_ptr<RTCSettingContext> settings;
  std::shared_ptr<RtcSeiMessageCtr> seiCtr;
  std::shared_ptr<RTCSDPUtils> subScriberOffer;
  std::shared_ptr<RTCSDPUtils> subScriberAnswer;
  std::shared_ptr<RtcMediaChannel> mediaChannel;
  // The media channel as the connection wrappers see it (pruned mode only).
  std::shared_ptr<RtcJanusMediaChannel> janusMediaChannel;
  // Standard mode: the publisher's offer went to the server and its answer is awaited; a
  // renegotiation asked for meanwhile waits for that answer (each answer belongs to its offer).
  bool publisherAnswerAwaited = false;
  // Standard mode: receiving transceivers a subscriber offer brought, held by handle until the
  // local answer says whether their sections are taken; only a taken one is reported.
  std::map<int64_t, std::vector<std::shared_ptr<MCloudRTCRtpTransceiver>>> heldTransceivers;
  std::vector<std::function<void(std::shared_ptr<MCloudRTCError>)>> deferredOffers;
};

// Hands the wrappers' user events to the pruned-mode media channel.
class RTCClientJanusMediaChannel : public RtcJanusMediaChannel {
 public:
  explicit RTCClientJanusMediaChannel(std::weak_ptr<RtcMediaChannel> channel) : channel_(std::move(channel)) {}
  void broadcastEvent(int64_t type) override {
    if (auto channel = channel_.lock()) channel->broadcastEvent(type);
  }

 private:
  std::weak_ptr<RtcMediaChannel> channel_;
};
