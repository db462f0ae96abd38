/*
 * Drives the application's record and player devices through the same steps as a system audio
 * unit. Init obtains both devices from the shared audio session, Initialize stores the rate, and
 * ForceStart does the real work of passing the format and starting the device that matches the
 * type. Until ForceStart has succeeded once, Start and Stop report success and do nothing. Samples
 * take another path: the clients call back into this object, which forwards to the observer.
 */
#include "engine/sdk/native/src/audio/external_voice_processing_audio_unit.h"

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "engine/sdk/MCloudRTCExternalAudioPlayerClient.h"
#include "engine/sdk/MCloudRTCExternalAudioRecordClient.h"
#include "engine/sdk/native/src/audio/audio_log.h"

namespace webrtc {

using platform::media::AudioBufferList;
using platform::media::AudioStreamBasicDescription;
using platform::media::AudioTimeStamp;
using platform::media::AudioUnitRenderActionFlags;
using platform::media::OSStatus;

// Both clients receive a raw pointer to this unit, although the application may share ownership of
// them. That is why the destructor detaches them before it touches the devices.
ExternalVoiceProcessingAudioUnit::ExternalVoiceProcessingAudioUnit(VoiceProcessingAudioUnitObserver* observer)
    : AudioUnitImp(observer),
      record_client_(std::make_shared<MCloudRTCExternalAudioRecordClient>(this)),
      player_client_(std::make_shared<MCloudRTCExternalAudioPlayerClient>(this)) {
  sample_rate_ = 48000.0;
}

ExternalVoiceProcessingAudioUnit::~ExternalVoiceProcessingAudioUnit() {
  // Calls still arriving through clients the application kept become harmless.
  record_client_->detach();
  player_client_->detach();
  if (state_.load() == kInitialized) {
    Uninitialize();
  } else if (state_.load() == kStarted) {
    Stop();
  }
  record_device_.reset();
  player_device_.reset();
}

OSStatus ExternalVoiceProcessingAudioUnit::OnDeliverRecordedData(AudioUnitRenderActionFlags* flags,
                                                                 const AudioTimeStamp* time_stamp, uint32_t bus_number,
                                                                 uint32_t num_frames, AudioBufferList* io_data) {
  return observer_->OnDeliverRecordedData(flags, time_stamp, bus_number, num_frames, io_data);
}

OSStatus ExternalVoiceProcessingAudioUnit::OnGetPlayoutData(AudioUnitRenderActionFlags* flags,
                                                            const AudioTimeStamp* time_stamp, uint32_t bus_number,
                                                            uint32_t num_frames, AudioBufferList* io_data) {
  return observer_->OnGetPlayoutData(flags, time_stamp, bus_number, num_frames, io_data);
}

// Both devices are needed whatever the type. They are held in locals until both exist, so a failed
// call leaves the members, the type and the state as they were.
bool ExternalVoiceProcessingAudioUnit::Init(int32_t type) {
  auto& session = MCloudRTCAudioSession::sharedInstance();
  auto record = session.createExternalRecord(record_client_);
  if (!record) return false;
  auto player = session.createExternalPlayer(player_client_);
  if (!player) return false;
  record_device_ = std::move(record);
  player_device_ = std::move(player);
  state_.store(kInitialized);
  type_ = type;
  return true;
}

// Only records the rate. The device learns of it when Setup next builds the format, so this has to
// come before ForceStart for a new rate to take effect.
bool ExternalVoiceProcessingAudioUnit::Initialize(double sample_rate) {
  sample_rate_ = sample_rate;
  state_.store(kInitialized);
  return true;
}

// Sends the format to the one device that matches the type: a kAudioOutput unit configures the
// player and leaves the recorder alone. A missing device, a refusal or another type value returns
// false with the state unchanged.
bool ExternalVoiceProcessingAudioUnit::Setup() {
  AudioStreamBasicDescription format = GetFormat(sample_rate_);
  bool ok = false;
  if (type_ == kAudioOutput) {
    ok = player_device_ && player_device_->initializeExternalPlayerFormat(&format);
  } else if (type_ == kAudioInput) {
    ok = record_device_ && record_device_->initializeExternalRecordFormat(&format);
  }
  if (!ok) return false;
  state_.store(kInitialized);
  return true;
}

// Addresses both devices, recorder first, and changes the state only when both agree. If the
// recorder is missing or refuses, the player is not asked.
bool ExternalVoiceProcessingAudioUnit::Uninitialize() {
  MRTC_AUDIO_INFO("Unintializing audio unit.");
  if (!record_device_ || !record_device_->uninitializeExternalRecord()) return false;
  if (!player_device_ || !player_device_->uninitializeExternalPlayer()) return false;
  state_.store(kUninitialized);
  return true;
}

bool ExternalVoiceProcessingAudioUnit::StartDevice() {
  if (type_ == kAudioOutput) return player_device_ && player_device_->startExternalPlayer();
  if (type_ == kAudioInput) return record_device_ && record_device_->startExternalRecord();
  return true;
}

bool ExternalVoiceProcessingAudioUnit::StopDevice() {
  if (type_ == kAudioOutput) return player_device_ && player_device_->stopExternalPlayer();
  if (type_ == kAudioInput) return record_device_ && record_device_->stopExternalRecord();
  return true;
}

bool ExternalVoiceProcessingAudioUnit::Start() {
  MRTC_AUDIO_INFO("Starting audio unit.");
  // Success here means that there is nothing to do yet, not that the device runs: the state stays
  // as it was until ForceStart has put the unit in use.
  if (!forced_start_) return true;
  if (!StartDevice()) return false;
  state_.store(kStarted);
  return true;
}

bool ExternalVoiceProcessingAudioUnit::Stop() {
  MRTC_AUDIO_INFO("Stopping audio unit.");
  if (!forced_start_) return true;
  if (!StopDevice()) return false;
  state_.store(kInitialized);
  return true;
}

// Restarts the unit from scratch: stop if it was started this way before, uninitialize, set the
// format, start. A failing step ends the sequence, and the steps already done are not rolled back.
bool ExternalVoiceProcessingAudioUnit::ForceStart() {
  MRTC_AUDIO_INFO("ForceStart type(%d), state:(%d)", int(type_), int(forced_start_));
  if (forced_start_ && !Stop()) return false;
  if (!Uninitialize()) return false;
  if (!Setup()) return false;
  // Calls StartDevice and not Start, because on the first run forced_start_ is still false and
  // Start would return true without starting anything.
  if (!StartDevice()) return false;
  forced_start_ = true;
  state_.store(kStarted);
  return true;
}

// The rate argument is ignored; the rate is the one last given to Initialize, or 48000 before
// that. One mono 16-bit sample makes a frame and a frame makes a packet, so at 48000 Hz 10 ms is
// 480 frames or 960 bytes.
AudioStreamBasicDescription ExternalVoiceProcessingAudioUnit::GetFormat(double) const {
  AudioStreamBasicDescription format;
  format.mSampleRate = sample_rate_;
  format.mFormatID = platform::media::kAudioFormatLinearPCM;
  format.mFormatFlags = platform::media::kAudioFormatFlagIsSignedInteger | platform::media::kAudioFormatFlagIsPacked;
  format.mBytesPerPacket = kBytesPerSample;
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = kBytesPerSample;
  format.mChannelsPerFrame = 1;
  format.mBitsPerChannel = 8 * kBytesPerSample;
  return format;
}

OSStatus ExternalVoiceProcessingAudioUnit::Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp,
                                                  uint32_t output_bus_number, uint32_t num_frames,
                                                  AudioBufferList* io_data) {
  // There is no record device until Init has succeeded, so an early call gets -1.
  if (!record_device_) return -1;
  return record_device_->onRenderData(flags, time_stamp, output_bus_number, num_frames, io_data);
}

}  // namespace webrtc
