/*
 * Wraps a system I/O audio unit for either capture or playout. Init creates the instance,
 * Initialize stores the sample rate, and ForceStart takes the unit through Uninitialize, Setup and
 * Start, where Setup applies the properties and performs the system initialization. Once running,
 * the system calls the static callbacks, which find their object through the pointer registered in
 * Setup and forward to the observer. The unit handle and the state are atomics, shared between the
 * controlling calls and the I/O thread.
 */
#include "engine/sdk/native/src/audio/voice_processing_audio_unit.h"

#include <chrono>
#include <thread>

#include "engine/rtc_base/field_trial.h"
#include "engine/sdk/native/src/audio/audio_log.h"

namespace webrtc {

using namespace platform::media;

namespace {

// On a system I/O unit, element 1 faces the microphone and element 0 the speaker. The application
// reads captured samples on the output scope of element 1 and supplies playout on the input scope
// of element 0, which explains the scope and bus pairs in Setup.
constexpr AudioUnitElement kInputBus = 1;
constexpr AudioUnitElement kOutputBus = 0;
constexpr int kMaxNumberOfAudioUnitInitializeAttempts = 5;

}  // namespace

bool VoiceProcessingAudioUnit::StereoPlayoutEnabled() {
  // Only the exact text "Enabled" turns stereo on; an unset trial or any other value means mono
  // with the voice-processing unit.
  return field_trial::FindFullName("MRTC.AudioDevice.PlayStereo") == "Enabled";
}

VoiceProcessingAudioUnit::VoiceProcessingAudioUnit(VoiceProcessingAudioUnitObserver* observer)
    : AudioUnitImp(observer) {}

VoiceProcessingAudioUnit::~VoiceProcessingAudioUnit() { DisposeAudioUnit(); }

// Only creates the instance and leaves its properties to Setup. On failure the handle is null, so
// a following Setup returns false.
bool VoiceProcessingAudioUnit::Init(int32_t type) {
  type_ = type;
  bool stereo = StereoPlayoutEnabled();
  MRTC_AUDIO_INFO("Init strereo:%d type:%d", int(stereo), type);
  AudioComponentDescription description;
  description.componentType = kAudioUnitType_Output;
  // Stereo is paid for with voice processing: RemoteIO is the plain I/O unit and does no echo
  // cancellation or gain control.
  description.componentSubType = stereo ? kAudioUnitSubType_RemoteIO : kAudioUnitSubType_VoiceProcessingIO;
  description.componentManufacturer = kAudioUnitManufacturer_Apple;
  AudioComponent component = AudioComponentFindNext(nullptr, &description);
  AudioUnit unit = nullptr;
  OSStatus result = AudioComponentInstanceNew(component, &unit);
  if (result != noErr) {
    vpio_unit_.store(nullptr);
    MRTC_AUDIO_ERROR("AudioComponentInstanceNew failed. type:%d Error=%ld.", type, long(result));
    return false;
  }
  vpio_unit_.store(unit);
  state_.store(kUninitialized);
  return true;
}

// Does not call into the system: AudioUnitInitialize happens in Setup. The rate has to be stored
// before that, since Format reads sample_rate_ when Setup builds the stream format.
bool VoiceProcessingAudioUnit::Initialize(double sample_rate) {
  MRTC_AUDIO_INFO("Initializing audio unit with sample rate: %f, type:%d", sample_rate, type_);
  sample_rate_ = sample_rate;
  state_.store(kInitialized);
  return true;
}

// Describes packed, interleaved 16-bit PCM. With one frame per packet, the packet and frame sizes
// are equal: 2 bytes for one channel, 4 for two. Bits per channel stay at 16 in both cases, as
// they count a single sample.
AudioStreamBasicDescription VoiceProcessingAudioUnit::Format(int channels) const {
  AudioStreamBasicDescription f;
  f.mSampleRate = sample_rate_;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  f.mBytesPerPacket = uint32_t(kBytesPerSample * channels);
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = uint32_t(kBytesPerSample * channels);
  f.mChannelsPerFrame = uint32_t(channels);
  f.mBitsPerChannel = 16;
  return f;
}

// The argument is ignored; the rate comes from sample_rate_.
AudioStreamBasicDescription VoiceProcessingAudioUnit::GetFormat(double) const { return Format(1); }

// Applies the properties for this unit's type and then initializes the unit. The order matters,
// because enabling I/O and setting formats belong before AudioUnitInitialize. Where a failure
// disposes the unit, the handle becomes null and later calls return false at the first check until
// Init creates a new instance.
bool VoiceProcessingAudioUnit::Setup() {
  bool stereo = StereoPlayoutEnabled();
  AudioUnit unit = vpio_unit_.load();
  if (!unit) {
    MRTC_AUDIO_ERROR("Setup without an audio unit. type:%d", type_);
    return false;
  }
  OSStatus result = noErr;
  if (type_ == kAudioInput) {
    // Input is off by default on an I/O unit, so a capture unit has to switch it on.
    uint32_t enable_input = 1;
    result = AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, kInputBus,
                                  &enable_input, sizeof(enable_input));
    if (result != noErr) {
      DisposeAudioUnit();
      MRTC_AUDIO_ERROR("Failed to enable input on input scope of input element. Error=%ld.", long(result));
      return false;
    }
    // With allocation off, the unit brings no capture buffer of its own, and the caller of Render
    // has to supply the memory in io_data.
    uint32_t flag = 0;
    result = AudioUnitSetProperty(unit, kAudioUnitProperty_ShouldAllocateBuffer, kAudioUnitScope_Output,
                                  kInputBus, &flag, sizeof(flag));
    if (result != noErr) {
      DisposeAudioUnit();
      MRTC_AUDIO_ERROR("Failed to disable buffer allocation on the input bus. Error=%ld.", long(result));
      return false;
    }
    // The system hands this pointer back to the static callback on each call, so the object has to
    // live until the unit is stopped or disposed; the destructor sees to the disposal.
    AURenderCallbackStruct input_callback{&OnDeliverRecordedData, this};
    result = AudioUnitSetProperty(unit, kAudioOutputUnitProperty_SetInputCallback, kAudioUnitScope_Global,
                                  kInputBus, &input_callback, sizeof(input_callback));
    if (result != noErr) {
      DisposeAudioUnit();
      MRTC_AUDIO_ERROR("Failed to specify the input callback on the input bus. Error=%ld.", long(result));
      return false;
    }
    // This is the side the application reads from. The unit converts from the hardware's format to
    // mono 16-bit at sample_rate_.
    AudioStreamBasicDescription format = Format(1);
    result = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, kInputBus,
                                  &format, sizeof(format));
    if (result != noErr) {
      MRTC_AUDIO_ERROR("Failed to set format on output scope of input bus. Error=%ld.", long(result));
      return false;
    }
  }
  // Set for both types because output is on by default: a capture unit has to write 0 here, or it
  // would open the speaker side as well.
  uint32_t enable_output = type_ == kAudioOutput ? 1 : 0;
  result = AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, kOutputBus,
                                &enable_output, sizeof(enable_output));
  if (result != noErr) {
    DisposeAudioUnit();
    MRTC_AUDIO_ERROR("Failed to set enable_output scope of output bus. Error=%ld.", long(result));
    return false;
  }
  if (type_ == kAudioOutput) {
    AURenderCallbackStruct render_callback{&OnGetPlayoutData, this};
    result = AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, kOutputBus,
                                  &render_callback, sizeof(render_callback));
    if (result != noErr) {
      DisposeAudioUnit();
      MRTC_AUDIO_ERROR("Failed to specify the render callback on the output bus. Error=%ld.", long(result));
      return false;
    }
    // The trial affects the playout format only; capture above is mono regardless. In stereo at
    // 48000 Hz, 10 ms is 480 frames of 4 bytes, or 1920 bytes.
    AudioStreamBasicDescription format = Format(stereo ? 2 : 1);
    result = AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, kOutputBus,
                                  &format, sizeof(format));
    if (result != noErr) {
      DisposeAudioUnit();
      MRTC_AUDIO_ERROR("Failed to set format on input scope of output bus. Error=%ld.", long(result));
      return false;
    }
  }
  int attempts = 0;
  // Initialization may fail for a moment, so it is tried up to five times. Failures one to four
  // each sleep 100 ms and the fifth gives up, so the calling thread can be blocked for about 400
  // ms plus the time of the calls themselves.
  while ((result = AudioUnitInitialize(unit)) != noErr) {
    MRTC_AUDIO_ERROR("Failed to initialize the Voice Processing I/O unit. Error=%ld.", long(result));
    if (++attempts == kMaxNumberOfAudioUnitInitializeAttempts) {
      MRTC_AUDIO_ERROR("Too many initialization attempts.");
      DisposeAudioUnit();
      return false;
    }
    MRTC_AUDIO_INFO("Pause 100ms and try audio unit initialization again...");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  MRTC_AUDIO_INFO("Voice Processing I/O unit is now initialized.");

  // The built-in gain control exists on the voice-processing unit only; failures here are logged.
  uint32_t agc = 0;
  uint32_t size = sizeof(agc);
  result = AudioUnitGetProperty(unit, kAUVoiceIOProperty_VoiceProcessingEnableAGC, kAudioUnitScope_Global,
                                kInputBus, &agc, &size);
  MRTC_AUDIO_INFO("VPIO unit AGC: %u", agc);
  // Saved before the code below changes agc, so that the log can tell the default from the final
  // value. If the first read gives 0 and enabling works, the two log lines show 0 and then 1.
  bool was_enabled = agc != 0;
  // When the property cannot be read, no attempt is made to set it. None of the gain control
  // results affects the return value.
  if (result != noErr) {
    MRTC_AUDIO_ERROR("Failed to get AGC state (1st attempt). Error=%ld.", long(result));
  } else if (agc == 0) {
    uint32_t enable = 1;
    result = AudioUnitSetProperty(unit, kAUVoiceIOProperty_VoiceProcessingEnableAGC, kAudioUnitScope_Global,
                                  kInputBus, &enable, sizeof(enable));
    if (result != noErr) MRTC_AUDIO_ERROR("Failed to enable the built-in AGC. Error=%ld.", long(result));
    // The size is both input and output of AudioUnitGetProperty, so it is restored before the
    // second read.
    size = sizeof(agc);
    result = AudioUnitGetProperty(unit, kAUVoiceIOProperty_VoiceProcessingEnableAGC, kAudioUnitScope_Global,
                                  kInputBus, &agc, &size);
    if (result != noErr) MRTC_AUDIO_ERROR("Failed to get AGC state (2nd attempt). Error=%ld.", long(result));
  }
  MRTC_AUDIO_INFO("WebRTC.Audio.BuiltInAGCWasEnabledByDefault: %d", int(was_enabled));
  MRTC_AUDIO_INFO("WebRTC.Audio.BuiltInAGCIsEnabled: %u", agc);
  return true;
}

// The state moves to kStarted only after the system has accepted the start; on failure it keeps
// its earlier value.
bool VoiceProcessingAudioUnit::Start() {
  MRTC_AUDIO_INFO("Starting audio unit, type:%d", type_);
  OSStatus result = AudioOutputUnitStart(vpio_unit_.load());
  if (result != noErr) {
    MRTC_AUDIO_ERROR("Failed to start audio unit. Error=%ld", long(result));
    return false;
  }
  MRTC_AUDIO_INFO("Started audio unit, %d", type_);
  state_.store(kStarted);
  return true;
}

bool VoiceProcessingAudioUnit::Stop() {
  MRTC_AUDIO_INFO("Stopping audio unit. type:%d", type_);
  OSStatus result = AudioOutputUnitStop(vpio_unit_.load());
  if (result != noErr) {
    MRTC_AUDIO_ERROR("Failed to stop audio unit. Error=%ld", long(result));
    return false;
  }
  MRTC_AUDIO_INFO("Stopped audio unit succ, type:%d", type_);
  // A stopped unit is still initialized and keeps its properties, so it goes back to kInitialized
  // and Start can run it again without Setup.
  state_.store(kInitialized);
  return true;
}

bool VoiceProcessingAudioUnit::Uninitialize() {
  MRTC_AUDIO_INFO("Unintializing audio unit. type:%d", type_);
  OSStatus result = AudioUnitUninitialize(vpio_unit_.load());
  if (result != noErr) {
    MRTC_AUDIO_ERROR("Failed to uninitialize audio unit. Error=%ld", long(result));
    return false;
  }
  MRTC_AUDIO_INFO("Uninitialized audio unit.");
  state_.store(kUninitialized);
  return true;
}

// Brings the unit up afresh so that a rate stored by Initialize since the last run takes effect.
// Stop is skipped on the first call, when forced_start_ is false.
bool VoiceProcessingAudioUnit::ForceStart() {
  MRTC_AUDIO_INFO("ForceStart type(%d), state:(%d)", type_, int(forced_start_));
  if (forced_start_ && !Stop()) return false;
  // The order is fixed: Setup needs an uninitialized unit to change its properties, and Start
  // needs the one Setup has initialized. The first failing step prevents the rest.
  if (!Uninitialize() || !Setup() || !Start()) return false;
  forced_start_ = true;
  state_.store(kStarted);
  return true;
}

OSStatus VoiceProcessingAudioUnit::Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp,
                                          uint32_t output_bus_number, uint32_t num_frames,
                                          AudioBufferList* io_data) {
  // The system's input callback announces captured frames but does not carry them; this call pulls
  // them into io_data. It runs on the I/O thread, and an error is both logged and returned to the
  // caller.
  OSStatus result = AudioUnitRender(vpio_unit_.load(), flags, time_stamp, output_bus_number, num_frames, io_data);
  if (result != noErr) MRTC_AUDIO_ERROR("Failed to render audio unit. Error=%ld", long(result));
  return result;
}

OSStatus VoiceProcessingAudioUnit::OnDeliverRecordedData(void* in_ref_con, AudioUnitRenderActionFlags* flags,
                                                         const AudioTimeStamp* time_stamp, uint32_t bus_number,
                                                         uint32_t num_frames, AudioBufferList* io_data) {
  // The system takes plain function pointers, hence a static method. The cast is valid because
  // Setup registered this same class's pointer.
  auto* unit = static_cast<VoiceProcessingAudioUnit*>(in_ref_con);
  return unit->observer_->OnDeliverRecordedData(flags, time_stamp, bus_number, num_frames, io_data);
}

OSStatus VoiceProcessingAudioUnit::OnGetPlayoutData(void* in_ref_con, AudioUnitRenderActionFlags* flags,
                                                    const AudioTimeStamp* time_stamp, uint32_t bus_number,
                                                    uint32_t num_frames, AudioBufferList* io_data) {
  auto* unit = static_cast<VoiceProcessingAudioUnit*>(in_ref_con);
  return unit->observer_->OnGetPlayoutData(flags, time_stamp, bus_number, num_frames, io_data);
}

// Takes the unit down in the order the system expects: stop, uninitialize, dispose. A null handle
// returns at once, so the destructor can call this after a failed Setup has already disposed the
// unit.
void VoiceProcessingAudioUnit::DisposeAudioUnit() {
  AudioUnit unit = vpio_unit_.load();
  if (!unit) return;
  // Read once, up front, because Stop and Uninitialize change state_ on the way: a started unit
  // passes through kInitialized to kUninitialized. Their results are not checked, and disposal
  // goes ahead either way.
  int32_t state = state_.load();
  if (state == kStarted) {
    Stop();
    Uninitialize();
  } else if (state == kInitialized) {
    Uninitialize();
  }
  MRTC_AUDIO_INFO("Disposing audio unit. type:%d", type_);
  OSStatus result = AudioComponentInstanceDispose(unit);
  if (result != noErr) MRTC_AUDIO_ERROR("AudioComponentInstanceDispose failed. Error=%ld.", long(result));
  // Cleared even when disposal reported an error, so the same instance is not disposed a second
  // time.
  vpio_unit_.store(nullptr);
}

}  // namespace webrtc
