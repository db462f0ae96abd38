/*
 * Offers the audio-unit calls as thin forwarders onto AudioUnitInstance objects. A lookup returns
 * a pointer to one of two static component records, whose sub type is handed to the new instance;
 * later calls take that instance as their handle, turn a null one into kAudio_ParamError and pass
 * the rest on. Initialising differs: it first consults a process-wide failure count that tests can
 * arm.
 */
#include "platform/media/audio_toolbox.h"

#include <atomic>

#include "platform/media/audio_unit_instance.h"

namespace platform::media {

class AudioComponentRecord {
 public:
  explicit AudioComponentRecord(uint32_t sub_type) : sub_type(sub_type) {}
  const uint32_t sub_type;
};

namespace {

const AudioComponentRecord kRemoteIO(kAudioUnitSubType_RemoteIO);
const AudioComponentRecord kVoiceProcessingIO(kAudioUnitSubType_VoiceProcessingIO);

std::atomic<int> g_fail_initializations{0};
std::atomic<OSStatus> g_fail_status{0};

}  // namespace

AudioComponent AudioComponentFindNext(AudioComponent in_component,
                                      const AudioComponentDescription* d) {
  if (!d || in_component) return nullptr;  // one component per kind: nothing after the first
  auto match = [d](uint32_t want, uint32_t have) {
    return want == 0 || want == have;  // 0 matches anything
  };
  if (!match(d->componentType, kAudioUnitType_Output) ||
      !match(d->componentManufacturer, kAudioUnitManufacturer_Apple)) {
    return nullptr;
  }
  // Needs the exact sub type: a wildcard of 0 fails this test and gets RemoteIO from the next one.
  if (d->componentSubType == kAudioUnitSubType_VoiceProcessingIO) return &kVoiceProcessingIO;
  if (match(d->componentSubType, kAudioUnitSubType_RemoteIO)) return &kRemoteIO;
  return nullptr;
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioUnit* out_instance) {
  if (!out_instance) return kAudio_ParamError;
  *out_instance = nullptr;
  // Checked after the handle is nulled, so a caller is not left with an old pointer.
  if (!component) return kAudio_ParamError;
  *out_instance = new AudioUnitInstance(component->sub_type);
  return noErr;
}

OSStatus AudioComponentInstanceDispose(AudioUnit unit) {
  if (!unit) return kAudio_ParamError;
  // The destructor calls Stop, which joins a running I/O thread before the object's memory goes
  // away.
  delete unit;
  return noErr;
}

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, uint32_t size) {
  return unit ? unit->SetProperty(id, scope, element, data, size) : kAudio_ParamError;
}

OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, uint32_t* size) {
  return unit ? unit->GetProperty(id, scope, element, data, size) : kAudio_ParamError;
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  if (!unit) return kAudio_ParamError;
  int pending = g_fail_initializations.load();
  // Each compare-exchange claims one failure, so concurrent callers can't share it; a lost race
  // reloads pending. Armed with 2, the first two calls return the stored status and the third
  // reaches the unit.
  while (pending > 0) {
    if (g_fail_initializations.compare_exchange_weak(pending, pending - 1)) return g_fail_status.load();
  }
  return unit->Initialize();
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  return unit ? unit->Uninitialize() : kAudio_ParamError;
}

OSStatus AudioOutputUnitStart(AudioUnit unit) { return unit ? unit->Start() : kAudio_ParamError; }

OSStatus AudioOutputUnitStop(AudioUnit unit) { return unit ? unit->Stop() : kAudio_ParamError; }

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                         uint32_t bus, uint32_t frames, AudioBufferList* io_data) {
  return unit ? unit->Render(flags, ts, bus, frames, io_data) : kAudio_ParamError;
}

void AudioUnitFailNextInitializations(int count, OSStatus status) {
  // Stored before the count, so a caller that sees the new count also finds its status.
  g_fail_status.store(status);
  g_fail_initializations.store(count);
}

}  // namespace platform::media
