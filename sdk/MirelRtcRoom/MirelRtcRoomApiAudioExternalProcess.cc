#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioExternalProcess.h"

bool MirelRtcRoomApiAudioExternalProcess::initializeExternalFormat(
    const platform::media::AudioStreamBasicDescription* format) {
  auto plugin = audioProcessManager_.lock();
  if (!plugin) return false;
  platform::media::AudioComponentDescription description;
  description.componentType = platform::media::kAudioUnitType_Output;
  description.componentSubType = enablePlayStereo_ ? platform::media::kAudioUnitSubType_RemoteIO
                                                   : platform::media::kAudioUnitSubType_VoiceProcessingIO;
  description.componentManufacturer = platform::media::kAudioUnitManufacturer_Apple;
  return plugin->setupWithFormat(format, description).value_or(false);
}

void MirelRtcRoomApiAudioExternalProcess::processBuffer(platform::media::AudioBuffer* in,
                                                        platform::media::AudioBuffer* out) {
  auto plugin = audioProcessManager_.lock();
  if (plugin && plugin->processBuffer(in, out)) return;
  // The audio device delivers only what the processor fills in: an unprocessed block goes on
  // unchanged instead of being dropped.
  if (in && out) *out = *in;
}
