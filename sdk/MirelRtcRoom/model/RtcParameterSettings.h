#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "sdk/MirelRtcRoom/model/LiveServerInfo.h"
#include "sdk/MirelRtcRoom/model/RtcVideoBaseParams.h"

// The public settings object. The application fills one and hands it to the facade with
// setParamSettings(settings, paramType); the SDK reads it there and validates nothing. Changes
// made afterwards have no effect until it is handed over again. Members in declaration order with
// their defaults; the comment names where the value goes.
struct RtcParameterSettings {
  RtcParameterSettings();

  bool hasAudio = true;                        // settings context
  bool hasRemoteAudio = true;                  // settings context
  bool isCreatingAecDump = false;              // kept, not read
  bool isUsingLevelControl = false;            // kept, not read
  bool isUsingManualConfig = false;            // kept, not read
  bool isExportAudioRecord = false;            // audio session frame type 1000
  bool isExportAudioPlayout = false;           // frame type 1001
  bool isExportAudioRecordPlayoutMix = false;  // frame type 1003 (the last enabled one wins)
  bool isEnableExternalAudioDevice = false;    // the application supplies the audio devices
  bool disableAudioMixWithOthers = false;      // client configuration
  int audioSampleRate = 48000;                 // Hz; client configuration
  int audioBitrate = -1;                       // kbps; > 0 rewrites Opus "maxaveragebitrate"
  int64_t audioBitrateMode = 1;                // 0 constant, 1 variable
  int64_t audioChannelTransport = 0;           // 1 stereo, 0 mono
  bool isSoftNsEnable = false;                 // trial "MRTC.Soft.NS.Enable"
  int audioJitterBufferSize = 0;               // ms; copied as it is, also when 0
  int playoutDelayAudioOnly = 0;               // client configuration
  int audioCodeComplex = -1;                  // -1 engine default; trial "MRTC.Audio.Codec.Complex"
  bool audioLevelEnable = false;              // client configuration
  int audioLevelTopCount = 3;                 // client configuration
  int64_t audioCodecType = 0;                 // audio codec table (0 "opus"); settings context
  int64_t networkDetectionMode = 0;           // trial "MRTC.Network.Detection.Mode"
  int64_t audioProfileType = 0;               // written by the facade's audio-profile call
  int64_t audioScenario = 0;                  // written by the facade's audio-profile call
  bool hasVideo = true;                       // settings context
  bool hasRemoteVideo = true;                 // settings context
  int subscribeCount = 0;                     // copied as it is, also when 0
  int netEqMaxDelay = 0;                      // trial "MRTC.NeteqMaxDelay"
  int64_t subscribeMode = 0;                  // 0 manual; client configuration
  bool isEnableExternalRender = false;        // kept, not read
  bool isEnableHighProfile = true;            // trial "WebRTC-H264HighProfile"
  bool isEnableVBR = false;                   // trial "MRTC.Video.Codec.BtirateMode"
  bool isIgnoreUnknownSEI = false;            // client configuration
  bool isEnableFixedResolution = false;       // trial "MRTC.Fixed.Resolution"
  bool isEnableVideoDump = false;             // kept, not read
  bool isVideoFramingEnhance = false;         // trial "MRTC.VideoFraming.Enhance"
  bool isEnableJitterRetransmission = false;  // trial "MRTC.Jitter.Retransmission"
  int64_t videoBgPushMode = 0;                // settings context
  bool isEnableReportWatchSli = false;        // trial "MRTC.Extension.Sli", client configuration
  bool isEnableVideoPullDemote = false;       // settings context isVideoPullDemote
  bool isEnableFec = true;                    // FlexFEC trials
  bool isEnableNetworkQuality = false;        // client configuration
  int64_t keyExchangeMethod = 1;              // 1 "dtls", 2 "sdes", 3 "none"
  std::string degradationPreference = "MAINTAIN_FRAMERATE";
  RtcVideoBaseParams videoCaptureParams;  // 360 x 640 at 15 fps (set by the constructor)
  // Media-target name to encoder settings: "video" and optionally "video_screen".
  std::map<std::string, RtcVideoEncodeParams> videoEncodeParams;
  bool isAutoPublish = true;                        // settings context
  bool isAutoSubscribe = true;                      // settings context
  bool hasData = false;                             // data channels
  bool enableMultiStream = true;                    // kept, not read
  bool enablePlayStereo = false;                    // kept, not read
  bool enableBeauty = false;                        // plug-in "MirelRtcBeautyManager"
  bool enableAudioProcess = false;                  // plug-in "MirelRtcAudioProcessManager"
  bool enableVideoProcess = false;                  // plug-in "MirelRtcVideoProcessManager"
  std::shared_ptr<LiveServerInfo> roomTransInfo;    // held, not copied
  std::shared_ptr<LiveServerInfo> anchorTransInfo;  // held, not copied
  bool isMixing = false;                            // kept, not read
  std::string rtmpUrl;                              // kept, not read
  int64_t liveTransferMode = 0;                     // kept, not read
  int64_t signalChannelMode = 0;                    // 0 WebSocket, 1 QUIC, 2 KCP over UDP
  bool isOnlineMode = true;                         // settings context
  bool enablePruneSignal = false;                   // settings context and client configuration
  std::string signalServerUrl;                      // kept, not read
  int64_t systemScreenShareUserId = 0;              // copied only when above 0
  std::string systemScreenShareDisplayName;         // kept, not read
  bool enableLogQualityMonitor = false;             // settings context logQualityMonitor
  bool enableLogWeakNetQuality = false;             // settings context logWeakNetQualityReport
  bool enableLogPost = false;                       // client configuration
  bool enableAutoReconnect = true;                  // client configuration
};

// Media-target names of the encode parameters.
inline constexpr const char* kRtcMediaTargetVideo = "video";
inline constexpr const char* kRtcMediaTargetVideoScreen = "video_screen";
