#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Statistics records filled by MirelRtcRTCStatsBuilder. Text fields keep the engine's value text
// unconverted (nullopt when no report supplied it); numbers are values the SDK computes itself.

// Turns a cumulative counter into per-interval deltas.
struct RTCStatsSamples {
  uint64_t lastValue = 0;
  uint64_t totalValue = 0;
  uint64_t deltaValue = 0;

  // A counter that went backwards (reset of the sender) gives a delta of 0, not a wrapped one.
  void updateValue(uint64_t value);
};

// One subscribed remote stream, keyed by feed id.
struct RTCStatsRecvStream {
  uint64_t feedId = 0;
  uint64_t handleId = 0;
  uint64_t videoSsrc = 0;
  uint64_t audioSsrc = 0;
  uint64_t videoStuck = 0;  // percent of the last service-level interval
  uint64_t audioStuck = 0;
};

using RTCStatsText = std::optional<std::string>;

// Received video of one SSRC.
struct RTCStatsRecvVideo {
  RTCStatsText videoLostPacket;  // lost count at the previous per-stream summary
  RTCStatsText pVideoDecodeMs;
  RTCStatsText pVideoDecodedFps;
  RTCStatsText pVideoOutputFps;
  RTCStatsText pVideoRecvBitrate;
  RTCStatsText pVideoRecvFps;
  RTCStatsText pVideoRecvHeight;
  RTCStatsText pVideoRecvWidth;
  RTCStatsText pVideoRecvPacket;
  RTCStatsText pVideoRecvPacketLost;
  RTCStatsText pVideoRecvEndToEndDelay;
  RTCStatsText pVideoRecvFrameAssembleDelay;
  RTCStatsText pVideoRecvFrameRenderDelay;
  RTCStatsText pVideoRecvFrameInterDelay;
  RTCStatsText pVideoRecvFrameInterRelDelay;
  RTCStatsText pVideoRecvFrameFrozenPercent;
  RTCStatsText pWatchSource;
  RTCStatsText pWatchFfPlay;
  RTCStatsText pWatchJoinCost;
  RTCStatsText pWatchCpuPercent;
  RTCStatsText pWatchMemPercent;
  RTCStatsText pWatchEncodeCost;
  RTCStatsText pWatchEtoS1Rtt;
  RTCStatsText pWatchS1toS2Rtt;
  RTCStatsText pWatchS2toERtt;
  RTCStatsText pPhoneEncodeCost;
  RTCStatsText pPhoneEtoS1Rtt;
  RTCStatsText pPhoneS1toS2Rtt;
  RTCStatsText pPhoneS2toERtt;
};

// Received audio of one SSRC.
struct RTCStatsRecvAudio {
  RTCStatsText audioLostPacket;  // lost count at the previous per-stream summary
  RTCStatsText pAudioRecvBitrate;
  RTCStatsText pAudioRecvExpandBitrate;  // a concealment rate, whatever the name says
  RTCStatsText pAudioRecvCodec;
  RTCStatsText pAudioRecvFps;     // no report value fills it
  RTCStatsText pAudioRecvPacket;  // no report value fills it
  RTCStatsText pAudioRecvPacketLost;
  RTCStatsText pAudioRecvDelay;
  RTCStatsText pAudioRecvLevel;
  RTCStatsText pAudioRecvSsrc;
};

// The snapshot of one peer connection.
struct RTCStatsInfo {
  RTCStatsText pConnRecvBitrate;
  RTCStatsText pConnRtt;
  RTCStatsText pConnSendBitrate;
  RTCStatsText pLocalCandType;
  RTCStatsText pRemoteCandType;
  RTCStatsText pTransportType;
  RTCStatsText pLocalAddress;
  RTCStatsText pClientIp;
  RTCStatsText pServerIp;
  RTCStatsText pActualEncBitrate;
  RTCStatsText pAvailableRecvBw;
  RTCStatsText pAvailableSendBw;
  RTCStatsText pTargetEncBitrate;
  RTCStatsText pVideoEncodeMs;
  RTCStatsText pVideoInputFps;
  RTCStatsText pVideoInputHeight;
  RTCStatsText pVideoInputWidth;
  RTCStatsText pVideoSendCodec;
  RTCStatsText pVideoSendBitrate;
  RTCStatsText pVideoSendFps;
  RTCStatsText pVideoSendHeight;
  RTCStatsText pVideoSendWidth;
  RTCStatsText pVideoSendPacketsLost;
  RTCStatsText pVideoSendPacket;
  // SSRC text to a copy of the builder's record of that SSRC.
  std::map<std::string, std::shared_ptr<RTCStatsRecvVideo>> statsRecvVideoDic;
  int32_t iVideoQPSum = 0;
  int32_t iFramesEncoded = 0;
  int32_t iOldVideoQPSum = 0;
  int32_t iOldFramesEncoded = 0;
  RTCStatsText pAudioSendBitrate;
  RTCStatsText pAudioSendCodec;
  int32_t audioJitterMs = 0;
  int32_t audioLevel = 0;
  int32_t audioEnergy = 0;
  uint64_t audioPacketLost = 0;
  RTCStatsText pAudioCurrentDelay;
  RTCStatsText pAudioExpandRate;
  RTCStatsText pAudioRecvBitrate;
  RTCStatsText pAudioRecvCodec;
};
