#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Audio settings of a recording.
struct MRTCAudioRecordParam {
  int numberOfChannel = 1;
  int sampleRate = 48000;  // Hz
  int audioBitrate = 65;   // kbps
};

// Video settings of a recording.
struct MRTCVideoRecordParam {
  int videoFps = 25;
  int videoWidth = 720;
  int videoHeight = 1280;
  int videoBitrate = 800;  // kbps
};

// The video settings as the video-process plug-in's stream mix receives them.
struct MRTCVideoRecordParams : MRTCVideoRecordParam {};

// What a recording holds: 0 audio, 1 video, 2 both; 3, 4 and 5 the same with the remote
// participants mixed in (remote audio, remote video through the stream-mix node, both).
struct MRTCMediaRecordParam {
  int type = 2;
  int mixType = 0;  // layout of the mixed video: 0 PIP, 1 PasTile, 2 Tile
  std::shared_ptr<MRTCAudioRecordParam> audioParam;
  std::shared_ptr<MRTCVideoRecordParam> videoParam;
  std::string savePath;
  int format = 0;  // MPEG-4 is written whatever the value
  int64_t maxDurationMs = 120000;
  int64_t recorderInfoUpdateInterval = 1000;  // ms, 1000..10000

  bool isMediaTypeMixRemote() const { return type == 3 || type == 4 || type == 5; }
  bool hasAudioTrack() const { return type == 0 || type == 2 || type == 3 || type == 5; }
  bool hasVideoTrack() const { return type == 1 || type == 2 || type == 4 || type == 5; }
};
