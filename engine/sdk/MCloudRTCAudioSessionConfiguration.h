#pragma once

#include <memory>
#include <mutex>
#include <string>

// Audio-session settings the engine applies when it sets up the session and that the audio device
// reads when it initialises. webRTCConfiguration() is the process-wide instance.
struct MCloudRTCAudioSessionConfiguration {
  // A receive-only player instance ("MRTC.Instance.Player") plays back only: category Playback,
  // mode Default; otherwise PlayAndRecord with VoiceChat. The trial is read here, at each creation.
  MCloudRTCAudioSessionConfiguration();

  std::string category = "PlayAndRecord";
  std::string mode = "VoiceChat";
  bool allowBluetooth = true;
  double sampleRate = 48000.0;
  double ioBufferDuration = 0.02;
  int inputNumberOfChannels = 1;
  int outputNumberOfChannels = 1;

  // A copy of the shared configuration.
  static MCloudRTCAudioSessionConfiguration webRTCConfiguration();
  // Replaces the shared configuration (the caller changes a copy and stores it back).
  static void setWebRTCConfiguration(const MCloudRTCAudioSessionConfiguration& configuration);
};
