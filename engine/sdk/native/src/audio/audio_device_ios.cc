/*
 * Runs capture and playout through two audio units, one per direction, over one shared audio
 * session. Init, start and stop calls run on `task_queue_` and wait for the result; session
 * notifications are posted there without waiting. The units pull and push samples through
 * OnGetPlayoutData() and OnDeliverRecordedData() on their I/O threads, which read copies of the
 * queue's state kept in atomics. The order is Init, then InitPlayout or InitRecording, then the
 * matching Start. Repeating tasks on the queue watch for stalled playout and capture, and another
 * one delivers silence while local capture is disabled.
 */
#include "engine/sdk/native/src/audio/audio_device_ios.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>

#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/MCloudRTCExternalAudioDevice.h"
#include "engine/sdk/MCloudRTCNativeAudioSessionDelegateAdapter.h"
#include "engine/sdk/native/src/audio/audio_log.h"
#include "engine/sdk/native/src/audio/external_voice_processing_audio_unit.h"
#include "engine/sdk/native/src/audio/voice_processing_audio_unit.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"

namespace webrtc {

using namespace platform::media;

namespace {

// Reported for both directions in place of a measured delay.
constexpr int kFixedDelayEstimateMs = 30;
constexpr int64_t kPauseMonitorPeriodMs = 50;
constexpr int64_t kPauseThresholdMs = 200;
// Both the interval between capture checks and the age at which the last capture callback counts
// as stalled.
constexpr int64_t kCaptureCheckPeriodMs = 3000;
constexpr int64_t kVolumeChangeQuietMs = 2000;
constexpr int64_t kDeviceSwitchGapMs = 120;
constexpr uint32_t kSilentCaptureFrames = 1024;
constexpr int64_t kSilentCapturePeriodMs = 40;

#define LOGI() RTC_LOG(LS_INFO) << "AudioDeviceIOS::"

MCloudRTCAudioSession& Session() { return MCloudRTCAudioSession::sharedInstance(); }

}  // namespace

AudioDeviceIOS::AudioDeviceIOS(bool bypass_voice_processing)
    : bypass_voice_processing_(bypass_voice_processing),
      start_time_ms_(rtc::TimeMillis()),
      task_queue_(std::make_unique<TaskQueue>("audio_task_q")) {
  LOGI() << "ctor,bypass_voice_processing=" << bypass_voice_processing;
  // The observer is only created here; InitPlayOrRecord() registers it with the session when it
  // creates a unit.
  audio_session_observer_ = std::make_shared<MCloudRTCNativeAudioSessionDelegateAdapter>(this);
}

AudioDeviceIOS::~AudioDeviceIOS() {
  LOGI() << "~dtor";
  pause_monitor_task_.Stop();
  capture_check_task_.Stop();
  // Units go before the queue: their I/O threads are joined while the device is still whole.
  input_unit_for_io_.store(nullptr);
  audio_unit_input_.reset();
  audio_unit_output_.reset();
}

void AudioDeviceIOS::shutdown() {
  Terminate();
  // Terminate() returns early when the device is not initialized, so the observer is removed here
  // as well.
  if (audio_session_observer_) Session().removeDelegate(audio_session_observer_);
  LOGI() << "shutdown";
}

int32_t AudioDeviceIOS::RunOnQueue(const std::function<int32_t()>& f) {
  // A task already on the queue has to run the function inline, since posting and then waiting
  // would block the queue on itself. This happens when the silent-capture task calls
  // InitRecording() and StartRecording().
  if (task_queue_->IsCurrent()) return f();
  std::promise<int32_t> done;
  auto result = done.get_future();
  // The caller holds a reference for as long as it waits, so `this` outlives the task.
  task_queue_->PostTask([&f, &done] { done.set_value(f()); });
  return result.get();
}

void AudioDeviceIOS::PostTask(std::function<void(AudioDeviceIOS&)> task) {
  // The weak reference lets a notification that arrives after the last owner is gone be dropped,
  // and the lock keeps the device alive while the task runs. This needs the device to be owned by
  // a shared_ptr. Unlike RunOnQueue() it does not wait, so the I/O threads can use it without
  // stalling the audio.
  std::weak_ptr<AudioDeviceIOS> weak = weak_from_this();
  task_queue_->PostTask([weak, task = std::move(task)] {
    if (auto self = weak.lock()) task(*self);
  });
}

void AudioDeviceIOS::AttachAudioBuffer(AudioDeviceBuffer* audio_buffer) {
  LOGI() << "AttachAudioBuffer";
  // Not owned. Attached before Init(), it gets the preferred rates there; attached later, it gets
  // them at the next UpdateAudioDevicebuffer().
  audio_device_buffer_ = audio_buffer;
}

int32_t AudioDeviceIOS::ActiveAudioLayer(AudioDeviceModule::AudioLayer& audio_layer) const {
  audio_layer = AudioDeviceModule::kPlatformDefaultAudio;
  return 0;
}

int32_t AudioDeviceIOS::Init() {
  LOGI() << "Init";
  return RunOnQueue([this] {
    if (initialized_.load()) return 0;
    auto config = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
    // These are the preferred values. SetupAudioBuffersForActiveAudioSession() replaces the rate
    // with the one the session really runs at.
    int rate = int(config.sampleRate);
    playout_parameters_.reset(rate, size_t(config.outputNumberOfChannels));
    record_parameters_.reset(rate, size_t(config.inputNumberOfChannels));
    UpdateAudioDevicebuffer();
    initialized_.store(true);
    return 0;
  });
}

int32_t AudioDeviceIOS::Terminate() {
  LOGI() << "Terminate";
  return RunOnQueue([this] {
    if (!initialized_.load()) return 0;
    if (audio_session_observer_) Session().removeDelegate(audio_session_observer_);
    // Cleared before the units stop, so an interruption end that is still queued returns early
    // instead of restarting them.
    initialized_.store(false);
    StopPlayoutOnQueue();
    StopRecordingOnQueue();
    pause_monitor_task_.Stop();
    return 0;
  });
}

int16_t AudioDeviceIOS::PlayoutDevices() {
  RTC_LOG(LS_WARNING) << "Not implemented";
  return 1;
}
int16_t AudioDeviceIOS::RecordingDevices() {
  RTC_LOG(LS_WARNING) << "Not implemented";
  return 1;
}
int32_t AudioDeviceIOS::SetPlayoutDevice(uint16_t) {
  RTC_LOG(LS_WARNING) << "Not implemented";
  return 0;
}
int32_t AudioDeviceIOS::SetRecordingDevice(uint16_t) {
  RTC_LOG(LS_WARNING) << "Not implemented";
  return 0;
}
int32_t AudioDeviceIOS::PlayoutIsAvailable(bool& available) {
  available = true;
  return 0;
}
int32_t AudioDeviceIOS::RecordingIsAvailable(bool& available) {
  available = true;
  return 0;
}
int32_t AudioDeviceIOS::SpeakerMuteIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t AudioDeviceIOS::MicrophoneMuteIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t AudioDeviceIOS::StereoPlayoutIsAvailable(bool& available) {
  available = VoiceProcessingAudioUnit::StereoPlayoutEnabled();
  return 0;
}
int32_t AudioDeviceIOS::SetStereoPlayout(bool enable) {
  if (enable) return 0;
  RTC_LOG(LS_WARNING) << "Not implemented";
  return -1;
}
int32_t AudioDeviceIOS::StereoPlayout(bool& enabled) const {
  enabled = false;
  return 0;
}
int32_t AudioDeviceIOS::StereoRecordingIsAvailable(bool& available) {
  available = false;
  return 0;
}
int32_t AudioDeviceIOS::SetStereoRecording(bool) {
  RTC_LOG(LS_WARNING) << "Not implemented";
  return -1;
}
int32_t AudioDeviceIOS::StereoRecording(bool& enabled) const {
  enabled = false;
  return 0;
}
int32_t AudioDeviceIOS::PlayoutDelay(uint16_t& delay_ms) const {
  delay_ms = kFixedDelayEstimateMs;
  return 0;
}
int AudioDeviceIOS::GetPlayoutAudioParameters(AudioParameters* params) const {
  LOGI() << "GetPlayoutAudioParameters";
  // The parameters change on the queue, so copying them there gives a consistent set. The
  // const_cast is needed because RunOnQueue() is not const.
  const_cast<AudioDeviceIOS*>(this)->RunOnQueue([&] {
    *params = playout_parameters_;
    return 0;
  });
  return 0;
}
int AudioDeviceIOS::GetRecordAudioParameters(AudioParameters* params) const {
  LOGI() << "GetRecordAudioParameters";
  const_cast<AudioDeviceIOS*>(this)->RunOnQueue([&] {
    *params = record_parameters_;
    return 0;
  });
  return 0;
}

int AudioDeviceIOS::unit_state(int type) const {
  return const_cast<AudioDeviceIOS*>(this)->RunOnQueue([&] {
    auto& u = const_cast<AudioDeviceIOS*>(this)->unit(type);
    // -1 means that no unit of this type exists.
    return u ? u->GetState() : -1;
  });
}

int32_t AudioDeviceIOS::InitPlayout() {
  LOGI() << "InitPlayout";
  return RunOnQueue([this] {
    if (!playout_is_initialized_.load()) {
      if (!InitPlayOrRecord(AudioUnitImp::kAudioOutput)) {
        MRTC_AUDIO_ERROR("InitPlayOrRecord failed for InitPlayout!");
        return -1;
      }
      // Of the two flags, this one decides whether StopPlayoutOnQueue() and UpdateAudioUnit() act,
      // while the atomic one below gates the interruption and CanPlayOrRecord handlers.
      // StopPlayoutOnQueue() clears both.
      playout_audio_is_initialized_ = true;
    }
    playout_is_initialized_.store(true);
    return 0;
  });
}

int32_t AudioDeviceIOS::InitRecording() {
  LOGI() << "InitRecording";
  return RunOnQueue([this] {
    if (!record_is_initialized_.load()) {
      if (!InitPlayOrRecord(AudioUnitImp::kAudioInput)) {
        MRTC_AUDIO_ERROR("InitPlayOrRecord failed for InitRecording!");
        return -1;
      }
      audio_is_initialized_ = true;
    }
    record_is_initialized_.store(true);
    return 0;
  });
}

bool AudioDeviceIOS::InitPlayOrRecord(int type) {
  LOGI() << "InitPlayOrRecord, type:" << type;
  // Units survive a stop, so initializing again after StopPlayout() or StopRecording() reuses the
  // unit and does not begin the session a second time.
  if (unit(type)) return true;
  if (!CreateAudioUnit(type)) return false;
  auto& session = Session();
  session.pushDelegate(audio_session_observer_);
  // Read from the session because an interruption may have begun before the observer was
  // registered.
  is_interrupted_ = session.isInterrupted();
  // Held until the unit is initialized, so every path out must unlock. ConfigureAudioSession()
  // locks again inside it, so the session's lock has to allow nesting.
  session.lockForConfiguration();
  std::string error;
  if (!session.beginWebRTCSession(&error)) {
    session.unlockForConfiguration();
    MRTC_AUDIO_ERROR("Failed to begin WebRTC session: %s", error.c_str());
    input_unit_for_io_.store(nullptr);
    audio_unit_input_.reset();
    audio_unit_output_.reset();
    return false;
  }
  bool ok = true;
  // If the session may not play or record yet, the call still succeeds and leaves the unit
  // uninitialized; UpdateAudioUnit() initializes it once permission arrives.
  if (session.canPlayOrRecord()) {
    ConfigureAudioSession();
    // Has to come before Initialize(), because it settles the sample rate passed there. It sets
    // the same rate for both directions, so the playout rate also serves the input unit.
    SetupAudioBuffersForActiveAudioSession();
    ok = unit(type)->Initialize(playout_parameters_.sample_rate());
    if (type == AudioUnitImp::kAudioInput && external_process_) {
      auto format = unit(type)->GetFormat(playout_parameters_.sample_rate());
      external_process_->initializeExternalFormat(&format);
    }
  }
  session.unlockForConfiguration();
  return ok;
}

bool AudioDeviceIOS::CreateAudioUnit(int type) {
  if (type != AudioUnitImp::kAudioInput && type != AudioUnitImp::kAudioOutput) return false;
  auto& session = Session();
  // Created once and then reused by later units, even if the input unit is built again.
  if (session.enableExternalAudioProcess() && !external_process_) {
    external_process_ = session.createExternalProcess();
  }
  const char* name = type == AudioUnitImp::kAudioInput ? "kAudioInput" : "kAudioOutput";
  // The I/O thread reaches the input unit through this pointer. It is cleared before the old unit
  // is replaced and set again only after Init() succeeds, so the thread does not pick up a unit
  // that is half built.
  if (type == AudioUnitImp::kAudioInput) input_unit_for_io_.store(nullptr);
  if (session.enableExternalAudio()) {
    unit(type) = std::make_unique<ExternalVoiceProcessingAudioUnit>(this);
  } else {
    unit(type) = std::make_unique<VoiceProcessingAudioUnit>(this);
  }
  MRTC_AUDIO_INFO("CreateAudioUnit %s start", name);
  if (!unit(type)->Init(type)) {
    unit(type).reset();
    return false;
  }
  if (type == AudioUnitImp::kAudioInput) input_unit_for_io_.store(audio_unit_input_.get());
  MRTC_AUDIO_INFO("CreateAudioUnit %s success", name);
  return true;
}

bool AudioDeviceIOS::ConfigureAudioSession() {
  LOGI() << "Configuring audio session.";
  // The usual case when the second direction starts. false here means that nothing was done, not
  // that the session is unusable, and both callers ignore the result.
  if (has_configured_session_) {
    RTC_LOG(LS_WARNING) << "Audio session already configured.";
    return false;
  }
  auto& session = Session();
  session.lockForConfiguration();
  std::string error;
  bool ok = session.configureWebRTCSession(&error);
  session.unlockForConfiguration();
  if (ok) {
    has_configured_session_ = true;
    LOGI() << "Configured audio session.";
  } else {
    LOGI() << "Failed to configure audio session.";
  }
  return ok;
}

void AudioDeviceIOS::UnconfigureAudioSession() {
  LOGI() << "Unconfiguring audio session.";
  if (!has_configured_session_) {
    RTC_LOG(LS_WARNING) << "Audio session already unconfigured.";
    return;
  }
  auto& session = Session();
  session.lockForConfiguration();
  session.unconfigureWebRTCSession(nullptr);
  session.endWebRTCSession(nullptr);
  session.unlockForConfiguration();
  // Cleared whatever the two calls above returned, so that the next ConfigureAudioSession()
  // configures the session again.
  has_configured_session_ = false;
  LOGI() << "Unconfigured audio session.";
}

void AudioDeviceIOS::SetupAudioBuffersForActiveAudioSession() {
  LOGI() << "SetupAudioBuffersForActiveAudioSession";
  auto& session = Session();
  double rate = session.sampleRate();
  double duration = session.IOBufferDuration();
  MRTC_AUDIO_INFO("%s", session.description().c_str());
  auto config = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
  if (rate == config.sampleRate) {
    sample_rate_mismatch_.store(0, std::memory_order_release);
  } else {
    sample_rate_mismatch_.store(1, std::memory_order_release);
    MRTC_AUDIO_WARNING("Unable to set the preferred sample rate");
  }
  // A rate of practically zero means the session reported none. The last known playout rate is
  // used, which after Init() is at least the preferred one.
  if (rate <= 2.220446049250313e-16 && playout_parameters_.sample_rate() > 0) {
    MRTC_AUDIO_ERROR("Reported rate is invalid: %f. Using %d as sample rate instead.", rate,
                     playout_parameters_.sample_rate());
    rate = playout_parameters_.sample_rate();
  }
  // 48000 Hz with a 0.01 s buffer gives 480 frames. Rounding matters because the floating-point
  // product can land just below a whole number, and truncation would then lose a frame.
  size_t frames = size_t(std::lround(rate * duration));
  playout_parameters_.reset(int(rate), playout_parameters_.channels(), frames);
  record_parameters_.reset(int(rate), record_parameters_.channels(), frames);
  LOGI() << " frames per I/O buffer: " << frames;
  LOGI() << " bytes per I/O buffer: " << frames * playout_parameters_.channels() * 2;
  UpdateAudioDevicebuffer();
  auto fine = fine_audio_buffer_.load();
  // The buffer is rebuilt only when there is none or the playout rate has changed, which is why
  // UpdateAudioDevicebuffer() has to run first. An I/O callback that loaded the old one holds its
  // own shared reference and can finish with it.
  if (!fine || !audio_device_buffer_ || fine->playout_sample_rate() != audio_device_buffer_->PlayoutSampleRate()) {
    if (audio_device_buffer_) fine_audio_buffer_.store(std::make_shared<FineAudioBuffer>(audio_device_buffer_));
  }
}

void AudioDeviceIOS::UpdateAudioDevicebuffer() {
  LOGI() << "UpdateAudioDevicebuffer";
  // Copies for the I/O threads, which must not read the parameter objects while the queue changes
  // them. They are updated even when no device buffer is attached. At least one record channel is
  // published, so that the capture buffer never gets a size of zero for a non-empty callback.
  io_record_rate_.store(record_parameters_.sample_rate());
  io_record_channels_.store(std::max<size_t>(1, record_parameters_.channels()));
  io_playout_rate_.store(playout_parameters_.sample_rate());
  io_playout_frames_.store(playout_parameters_.frames_per_buffer());
  if (!audio_device_buffer_) return;
  audio_device_buffer_->SetPlayoutSampleRate(uint32_t(playout_parameters_.sample_rate()));
  audio_device_buffer_->SetPlayoutChannels(playout_parameters_.channels());
  audio_device_buffer_->SetRecordingSampleRate(uint32_t(record_parameters_.sample_rate()));
  audio_device_buffer_->SetRecordingChannels(record_parameters_.channels());
}

int32_t AudioDeviceIOS::StartPlayout() {
  LOGI() << "StartPlayout";
  // Holds the reference that RunOnQueue() relies on while the caller waits.
  std::shared_ptr<AudioDeviceIOS> keep = shared_from_this();
  return RunOnQueue([this] {
    if (auto fine = fine_audio_buffer_.load()) fine->ResetPlayout();
    // The session is told before the unit starts, and this is taken back below if the start fails.
    Session().changePlaying(true);
    int32_t result = 0;
    auto& u = audio_unit_output_;
    if (!u) {
      MRTC_AUDIO_ERROR("StartPlayout failed to start audio unit.");
      result = -1;
    } else if (u->GetState() == AudioUnitImp::kInitialized) {
      MRTC_AUDIO_INFO("StartPlayout");
      if (u->ForceStart()) {
        // Index 1 counts forced starts of playout, index 0 those of recording.
        ++force_starts_[1];
        playout_is_initialized_.store(true);
        playout_audio_is_initialized_ = true;
        MRTC_AUDIO_INFO("StartPlayout Voice-Processing I/O audio unit is now started");
      } else {
        MRTC_AUDIO_ERROR("StartPlayout failed to start audio unit.");
        result = -1;
      }
    }
    if (result == 0) {
      AudioPauseMonitor();
      // Set after the unit has started; callbacks that arrive earlier are answered with silence by
      // OnGetPlayoutData().
      playing_.store(1, std::memory_order_release);
      num_playout_callbacks_.store(0);
      num_detected_playout_glitches_.store(0);
    } else {
      Session().changePlaying(false);
    }
    return result;
  });
}

int32_t AudioDeviceIOS::StartRecording() {
  LOGI() << "StartRecording";
  std::shared_ptr<AudioDeviceIOS> keep = shared_from_this();
  return RunOnQueue([this] {
    if (auto fine = fine_audio_buffer_.load()) fine->ResetRecord();
    auto& session = Session();
    session.changeRecording(true);
    session.resetRecording();
    int32_t result = 0;
    auto& u = audio_unit_input_;
    if (!u) {
      MRTC_AUDIO_ERROR("StartRecording failed to start audio unit, pthis->audio_unit_input_ invalid");
      result = -1;
    } else if (u->GetState() == AudioUnitImp::kInitialized) {
      MRTC_AUDIO_INFO("StartRecording");
      if (u->ForceStart()) {
        ++force_starts_[0];
        record_is_initialized_.store(true);
        audio_is_initialized_ = true;
        MRTC_AUDIO_INFO("StartRecording Voice-Processing I/O audio unit is now started");
      } else {
        MRTC_AUDIO_ERROR("StartRecording failed to start audio unit.");
        result = -1;
      }
    }
    if (result == 0) {
      DealyCaptureMonitor();
      // Until this store OnDeliverRecordedData() delivers zeros instead of rendering from the
      // unit.
      recording_.store(1, std::memory_order_release);
    } else {
      session.changeRecording(false);
    }
    return result;
  });
}

int32_t AudioDeviceIOS::StopPlayout() {
  LOGI() << "StopPlayout";
  std::shared_ptr<AudioDeviceIOS> keep = shared_from_this();
  return RunOnQueue([this] { return StopPlayoutOnQueue(); });
}

int32_t AudioDeviceIOS::StopPlayoutOnQueue() {
  // Does nothing unless playout was started, so stopping after InitPlayout() alone keeps the side
  // initialized.
  if (!playout_audio_is_initialized_ || playing_.load(std::memory_order_acquire) == 0) return 0;
  ShutdownPlayOrRecord(AudioUnitImp::kAudioOutput);
  playout_is_initialized_.store(false);
  playout_audio_is_initialized_ = false;
  Session().changePlaying(false);
  playing_.store(0, std::memory_order_release);
  int64_t glitches = num_detected_playout_glitches_.load();
  // Integer division: 1000 callbacks with 4 glitches give 250. Without glitches 100000 is logged,
  // which avoids dividing by zero.
  int64_t average = glitches > 0 ? num_playout_callbacks_.load() / glitches : 100000;
  MRTC_AUDIO_INFO("Average number of playout callbacks between glitches: %d", int(average));
  return 0;
}

int32_t AudioDeviceIOS::StopRecording() {
  LOGI() << "StopRecording";
  std::shared_ptr<AudioDeviceIOS> keep = shared_from_this();
  return RunOnQueue([this] { return StopRecordingOnQueue(); });
}

int32_t AudioDeviceIOS::StopRecordingOnQueue() {
  // These tasks are stopped outside the check below because silent capture runs while `recording_`
  // is 0, and would otherwise go on after a stop.
  capture_check_task_.Stop();
  silent_capture_task_.Stop();
  silent_capture_active_ = false;
  pause_monitor_task_.Stop();
  if (audio_is_initialized_ && recording_.load(std::memory_order_acquire)) {
    Session().changeRecording(false);
    ShutdownPlayOrRecord(AudioUnitImp::kAudioInput);
    record_is_initialized_.store(false);
    audio_is_initialized_ = false;
    recording_.store(0, std::memory_order_release);
  }
  return 0;
}

void AudioDeviceIOS::ShutdownPlayOrRecord(int type) {
  LOGI() << "ShutdownPlayOrRecord, type:" << type;
  if (type == AudioUnitImp::kAudioOutput) {
    // Cleared before the unit is stopped, so callbacks that still arrive output silence and no
    // longer fetch playout data.
    playing_.store(0, std::memory_order_release);
    if (audio_unit_output_) audio_unit_output_->Stop();
  } else {
    recording_.store(0, std::memory_order_release);
    if (audio_unit_input_) audio_unit_input_->Stop();
  }
  // The session is shared by both sides: it ends only when the other side is not running.
  bool other_active = type == AudioUnitImp::kAudioOutput ? recording_.load() != 0 : playing_.load() != 0;
  if (!other_active) UnconfigureAudioSession();
}

// Only logs: no state is reset between a stop and the next start.
void AudioDeviceIOS::PrepareForNewStart() { LOGI() << "PrepareForNewStart"; }

// Brings one unit in line with whether the session permits audio. With permission, an
// uninitialized unit is initialized, and it is started if its side is active; without permission,
// a started unit is stopped and then uninitialized. It must run on the queue, because it reads
// flags that belong there.
void AudioDeviceIOS::UpdateAudioUnit(int type, bool can_play_or_record) {
  MRTC_AUDIO_INFO("Updating audio unit state. CanPlayOrRecord=%d IsInterrupted=%d, type:%d",
                  int(can_play_or_record), int(is_interrupted_), type);
  // Nothing is lost by returning here: HandleInterruptionEnd() clears the flag and then calls this
  // method again with the session's current permission.
  if (is_interrupted_) {
    MRTC_AUDIO_INFO("Ignoring audio unit update due to interruption.");
    return;
  }
  bool ready = type == AudioUnitImp::kAudioInput ? audio_is_initialized_ : playout_audio_is_initialized_;
  auto& u = unit(type);
  if (!ready || !u) return;
  bool active = type == AudioUnitImp::kAudioInput ? recording_.load() != 0 : playing_.load() != 0;
  bool should_start = false, should_uninit = false;
  switch (u->GetState()) {
    case AudioUnitImp::kInitRequired:
      MRTC_AUDIO_INFO("VPAU state: InitRequired");
      return;
    case AudioUnitImp::kUninitialized:
      MRTC_AUDIO_INFO("VPAU state: Uninitialized");
      if (can_play_or_record) {
        MRTC_AUDIO_INFO("Initializing audio unit for UpdateAudioUnit");
        // The order counts: an active configuration decides the session's rate, the setup reads
        // that rate, and Initialize() uses it.
        ConfigureAudioSession();
        SetupAudioBuffersForActiveAudioSession();
        if (!u->Initialize(playout_parameters_.sample_rate())) {
          MRTC_AUDIO_ERROR("Failed to initialize audio unit.");
          return;
        }
        // A side that is initialized but was never started stays idle here until its Start call.
        should_start = active;
      }
      break;
    case AudioUnitImp::kInitialized:
      MRTC_AUDIO_INFO("VPAU state: Initialized");
      if (!can_play_or_record) {
        should_uninit = true;
      } else {
        should_start = active;
      }
      break;
    case AudioUnitImp::kStarted:
      MRTC_AUDIO_INFO("VPAU state: Started");
      if (can_play_or_record) return;
      MRTC_AUDIO_INFO("Stopping audio unit for UpdateAudioUnit");
      if (!u->Stop()) {
        MRTC_AUDIO_ERROR("Failed to stop audio unit.");
        return;
      }
      // Uninitialize() follows only after a successful Stop(). The side's active flag stays set,
      // so when permission returns the unit is initialized and started again without a new Start
      // call.
      should_uninit = true;
      break;
  }
  if (should_start) {
    MRTC_AUDIO_INFO("Starting audio unit for UpdateAudioUnit");
    bool initialized = type == AudioUnitImp::kAudioInput ? record_is_initialized_.load() : playout_is_initialized_.load();
    if (initialized) {
      if (u->ForceStart()) {
        ++force_starts_[type & 1];
      } else {
        MRTC_AUDIO_ERROR("Failed to start audio %s unit.", type == 0 ? "kAudioInput" : "kAudioOutput");
      }
    }
  }
  if (should_uninit) {
    MRTC_AUDIO_INFO("Uninitializing audio unit for UpdateAudioUnit");
    u->Uninitialize();
    // The same rule as in ShutdownPlayOrRecord(): the shared session stays configured while the
    // other side is running.
    bool other_active = type == AudioUnitImp::kAudioOutput ? recording_.load() != 0 : playing_.load() != 0;
    if (!other_active) UnconfigureAudioSession();
  }
}

void AudioDeviceIOS::OnResetAudioDevice() {
  MRTC_AUDIO_INFO("OnResetAudioDevice");
  PostTask([](AudioDeviceIOS& d) {
    // Replays an interruption to restart the units. Both halves run in one task, so nothing else
    // on the queue can come between them.
    d.HandleInterruptionBegin();
    d.HandleInterruptionEnd();
  });
}

void AudioDeviceIOS::OnInterruptionBegin() {
  MRTC_AUDIO_INFO("OnInterruptionBegin");
  PostTask([](AudioDeviceIOS& d) { d.HandleInterruptionBegin(); });
}

void AudioDeviceIOS::OnInterruptionEnd() {
  MRTC_AUDIO_INFO("OnInterruptionEnd");
  if (!initialized_.load()) {
    MRTC_AUDIO_INFO("OnInterruptionEnd, recv stop!");
    return;
  }
  PostTask([](AudioDeviceIOS& d) { d.HandleInterruptionEnd(); });
}

void AudioDeviceIOS::OnValidRouteChange() {
  PostTask([](AudioDeviceIOS&) { MRTC_AUDIO_INFO("route session: %s", Session().description().c_str()); });
}

void AudioDeviceIOS::OnCanPlayOrRecordChange(bool can_play_or_record) {
  // The value travels with the task, so changes are applied in the order they were posted.
  PostTask([can_play_or_record](AudioDeviceIOS& d) { d.HandleCanPlayOrRecordChange(can_play_or_record); });
}

void AudioDeviceIOS::OnChangedOutputVolume() {
  PostTask([](AudioDeviceIOS& d) { d.HandleOutputVolumeChange(); });
}

void AudioDeviceIOS::HandleOutputVolumeChange() {
  MRTC_AUDIO_INFO("Output volume change detected.");
  last_output_volume_change_time_.store(rtc::TimeMillis());
}

void AudioDeviceIOS::HandlePlayoutGlitchDetected() {
  if (is_interrupted_) {
    MRTC_AUDIO_INFO("Ignoring audio glitch due to interruption.");
    return;
  }
  int64_t volume_change = last_output_volume_change_time_.load();
  // 0 means that no volume change has been seen. After a change at 10000 ms, a glitch handled at
  // 11500 is ignored, while one at 12000 is counted.
  if (volume_change > 0 && rtc::TimeMillis() - volume_change < kVolumeChangeQuietMs) {
    MRTC_AUDIO_INFO("Ignoring audio glitch due to recent output volume change.");
    return;
  }
  int64_t count = ++num_detected_playout_glitches_;
  MRTC_AUDIO_INFO("Number of detected playout glitches: %lld", (long long)count);
  // `count` is captured by value, so the listener gets the number belonging to this glitch even if
  // more follow before the main queue runs.
  platform::dispatch::MainQueue::Instance()->Async([count] { Session().notifyDidDetectPlayoutGlitch(count); });
}

void AudioDeviceIOS::PostPlayerNotification(const char* name) const {
  if (field_trial::IsEnabled("MRTC.Instance.Player")) {
    platform::foundation::NotificationCenter::defaultCenter().postNotificationName(name);
  }
}

// Called at the end of OnDeliverRecordedData(), which makes the capture callbacks themselves drive
// the switch. While the input unit records, they notice that local capture was disabled;
// afterwards the silent task makes the same calls and notices that it was enabled again.
void AudioDeviceIOS::UpdateSilentCapture() {
  auto& session = Session();
  if (session.disableAudioLocalCapture() && recording_.load()) {
    // Callbacks keep coming until the posted task has run; the exchange lets only one switch be
    // queued at a time.
    if (silent_switch_posted_.exchange(true)) return;
    PostTask([](AudioDeviceIOS& d) {
      d.silent_switch_posted_ = false;
      // Checked again on the queue, since recording may have stopped or the setting may have
      // changed after the task was posted.
      if (!d.recording_.load() || !Session().disableAudioLocalCapture()) return;
      d.StopRecordingOnQueue();
      d.record_is_initialized_ = false;
      if (d.silent_capture_task_.Running()) return;
      d.silent_capture_active_ = true;
      std::weak_ptr<AudioDeviceIOS> weak = d.weak_from_this();
      d.silent_capture_task_ = RepeatingTaskHandle::Start(d.task_queue_.get(), [weak] {
        if (auto self = weak.lock()) {
          // Recording is off at this point, so the call below fills its buffer with zeros and
          // never reaches Render(); that is why it can pass a null time stamp and a null list. The
          // silence flag also keeps the external processor out.
          platform::media::AudioUnitRenderActionFlags flags = platform::media::kAudioUnitRenderAction_OutputIsSilence;
          self->OnDeliverRecordedData(&flags, nullptr, 1, kSilentCaptureFrames, nullptr);
        }
        return kSilentCapturePeriodMs;
      });
    });
  } else if (!session.disableAudioLocalCapture() && !recording_.load() && silent_capture_active_.load()) {
    // The task handle belongs to the queue: it is stopped there.
    if (silent_switch_posted_.exchange(true)) return;
    PostTask([](AudioDeviceIOS& d) {
      d.silent_switch_posted_ = false;
      if (!d.silent_capture_task_.Running() || Session().disableAudioLocalCapture()) return;
      d.silent_capture_task_.Stop();
      d.silent_capture_active_ = false;
      if (d.recording_.load()) return;
      // StopRecordingOnQueue() cleared the initialized flags but kept the unit, so this mainly
      // sets them again before the start. Both calls run inline because this is already the queue.
      d.InitRecording();
      d.StartRecording();
    });
  }
}

void AudioDeviceIOS::HandleInterruptionBegin() {
  MRTC_AUDIO_INFO("Interruption begin. IsInterrupted changed from %d to 1.", int(is_interrupted_));
  // Only the input unit is stopped here. An output unit that is still marked as started is
  // restarted by HandleInterruptionEnd().
  if (audio_unit_input_ && audio_unit_input_->GetState() == AudioUnitImp::kStarted) {
    MRTC_AUDIO_INFO("Stopping the audio unit due to interruption begin.");
    if (audio_unit_input_->Stop()) {
      PrepareForNewStart();
    } else {
      MRTC_AUDIO_ERROR("Failed to stop the audio unit for interruption begin.");
    }
  }
  // Set even if no unit was running or the stop failed, because UpdateAudioUnit(), the glitch
  // counter and the capture check all hold back on it.
  is_interrupted_ = true;
  PostPlayerNotification("MRTC_IOS_INTERRUPTION_BEGIN");
}

void AudioDeviceIOS::HandleInterruptionEnd() {
  MRTC_AUDIO_INFO("Interruption ended. IsInterrupted changed from %d to 0. Updating audio unit state.",
                  int(is_interrupted_));
  // Checked again although OnInterruptionEnd() already did, because Terminate() may have run while
  // this task was waiting in the queue.
  if (!initialized_.load()) {
    MRTC_AUDIO_INFO("HandleInterruptionEnd, recv stop!");
    return;
  }
  // Must be cleared before UpdateAudioUnit() is called below, which does nothing while it is set.
  is_interrupted_ = false;
  // Covers a unit that still counts as started. One that was stopped when the interruption began
  // is started again through UpdateAudioUnit() below.
  if (audio_unit_input_ && audio_unit_input_->GetState() == AudioUnitImp::kStarted) {
    audio_unit_input_->Stop();
    audio_unit_input_->Start();
    PrepareForNewStart();
  }
  if (!audio_unit_input_ && !audio_unit_output_) return;
  if (audio_unit_output_ && audio_unit_output_->GetState() == AudioUnitImp::kStarted) {
    audio_unit_output_->Stop();
    audio_unit_output_->Start();
    PrepareForNewStart();
  }
  // The hardware rate may be different after the interruption, so it is read again before a unit
  // is initialized with it.
  SetupAudioBuffersForActiveAudioSession();
  bool can = Session().canPlayOrRecord();
  if (audio_unit_input_ && record_is_initialized_.load()) UpdateAudioUnit(AudioUnitImp::kAudioInput, can);
  if (audio_unit_output_ && playout_is_initialized_.load()) UpdateAudioUnit(AudioUnitImp::kAudioOutput, can);
  PostPlayerNotification("MRTC_IOS_INTERRUPTION_END");
}

void AudioDeviceIOS::HandleCanPlayOrRecordChange(bool can_play_or_record) {
  MRTC_AUDIO_INFO("Handling CanPlayOrRecord change to: %d", int(can_play_or_record));
  if (audio_unit_input_ && record_is_initialized_.load()) UpdateAudioUnit(AudioUnitImp::kAudioInput, can_play_or_record);
  if (audio_unit_output_ && playout_is_initialized_.load()) UpdateAudioUnit(AudioUnitImp::kAudioOutput, can_play_or_record);
}

void AudioDeviceIOS::AudioPauseMonitor() {
  // 0 means that no playout callback has come yet, so nothing can be called a pause.
  int32_t last = last_playout_callback_ms_.load(std::memory_order_acquire);
  if (last != 0) {
    // The stored time is an offset from `start_time_ms_`. With a start of 1000000, an offset of
    // 5000 and a clock of 1005250, the gap is 250 ms and counts as a pause. `playout_paused_`
    // makes each change be reported once, and a gap of exactly 200 ms changes nothing.
    int64_t gap = rtc::TimeMillis() - (start_time_ms_ + last);
    if (gap > kPauseThresholdMs && !playout_paused_) {
      Session().didAudioPlayPauseStart();
      playout_paused_ = true;
      MRTC_AUDIO_INFO("AudioPauseMonitor pause = true");
    } else if (gap < kPauseThresholdMs && playout_paused_) {
      Session().didAudioPlayPauseStop();
      playout_paused_ = false;
      MRTC_AUDIO_INFO("AudioPauseMonitor pause = false");
    }
  }
  // StartPlayout() makes the first call, which starts the timer; the timer's own calls find it
  // running. The weak reference keeps the timer from holding the device alive.
  if (!pause_monitor_task_.Running()) {
    std::weak_ptr<AudioDeviceIOS> weak = weak_from_this();
    pause_monitor_task_ = RepeatingTaskHandle::DelayedStart(task_queue_.get(), kPauseMonitorPeriodMs, [weak] {
      if (auto self = weak.lock()) self->AudioPauseMonitor();
      return kPauseMonitorPeriodMs;
    });
  }
}

void AudioDeviceIOS::DealyCaptureMonitor() {
  // Stopping an earlier timer first gives every start a full 3 seconds before its first check.
  capture_check_task_.Stop();
  std::weak_ptr<AudioDeviceIOS> weak = weak_from_this();
  capture_check_task_ = RepeatingTaskHandle::DelayedStart(task_queue_.get(), kCaptureCheckPeriodMs, [weak] {
    if (auto self = weak.lock()) self->AudioCaptureCheck();
    return kCaptureCheckPeriodMs;
  });
  MRTC_AUDIO_INFO("DealyCaptureMonitor task add!");
}

void AudioDeviceIOS::AudioCaptureCheck() {
  if (audio_is_initialized_ && recording_.load() && audio_unit_input_) {
    auto& session = Session();
    if (session.disableAudioLocalCapture() || is_interrupted_) {
      MRTC_AUDIO_INFO("AudioCaptureCheck is_interrupted_:%d, disable:%d", int(is_interrupted_),
                      int(session.disableAudioLocalCapture()));
      // Returns with the task still running, so checking resumes once the interruption is over or
      // local capture is enabled again.
      return;
    }
    int64_t now = rtc::TimeMillis();
    uint64_t elapsed = uint64_t(now - last_capture_time_ms_.load());
    MRTC_AUDIO_INFO("AudioCaptureCheck is_succ:%d last:%llu, curr:%llu", int(elapsed < kCaptureCheckPeriodMs),
                    (unsigned long long)last_capture_time_ms_.load(), (unsigned long long)now);
    // With the last callback at 10000 ms, a check at 13000 finds 3000 ms elapsed and restarts the
    // unit, whereas 2999 would have passed.
    if (elapsed < uint64_t(kCaptureCheckPeriodMs)) return;
    audio_unit_input_->Stop();
    PrepareForNewStart();
    if (audio_unit_input_->ForceStart()) {
      ++force_starts_[0];
    } else {
      MRTC_AUDIO_ERROR("AudioCaptureCheck failed to start audio unit.");
    }
    return;
  }
  MRTC_AUDIO_INFO("AudioCaptureCheck audio_is_initialized_:%d, recording_:%d", int(audio_is_initialized_),
                  recording_.load());
  // Recording has ended, so the task stops itself; the next StartRecording() sets up a new one.
  capture_check_task_.Stop();
}

OSStatus AudioDeviceIOS::OnDeliverRecordedData(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp,
                                               uint32_t bus_number, uint32_t num_frames, AudioBufferList*) {
  int64_t now = rtc::TimeMillis();
  const size_t channels = io_record_channels_.load();
  // The samples go into the device's own buffer, and the list passed by the caller is not used.
  // For 512 frames of one channel that is 512 samples, or 1024 bytes.
  record_audio_buffer_.resize(size_t(num_frames) * channels);
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = uint32_t(channels);
  list.mBuffers[0].mDataByteSize = uint32_t(record_audio_buffer_.size() * 2);
  list.mBuffers[0].mData = record_audio_buffer_.data();
  // Stored before rendering, so AudioCaptureCheck() measures whether callbacks arrive, not whether
  // rendering succeeds.
  last_capture_time_ms_.store(now);
  if (recording_.load(std::memory_order_acquire)) {
    AudioUnitImp* u = input_unit_for_io_.load();
    if (!u) return noErr;
    OSStatus result = u->Render(flags, time_stamp, bus_number, num_frames, &list);
    if (result != noErr) {
      MRTC_AUDIO_ERROR("Failed to render audio.");
      return result;
    }
  } else {
    std::fill(record_audio_buffer_.begin(), record_audio_buffer_.end(), 0);
  }
  auto& session = Session();
  // Taken from the list after Render(), because the unit may have written a smaller byte count
  // than the one offered.
  size_t samples = list.mBuffers[0].mDataByteSize / 2;
  // Muted audio is still delivered as zeros, so the receiver keeps getting buffers at the normal
  // pace.
  if (session.isMicphoneMute()) {
    std::fill(record_audio_buffer_.begin(), record_audio_buffer_.end(), 0);
  } else if (!session.disableAudioLocalCapture() && !(flags && (*flags & kAudioUnitRenderAction_OutputIsSilence)) &&
             external_process_) {
    // The descriptor starts empty so that a processor that fills nothing delivers nothing.
    AudioBuffer out;
    external_process_->processBuffer(&list.mBuffers[0], &out);
    if (out.mDataByteSize == 0 || !out.mData) return noErr;
    size_t n = out.mDataByteSize / 2;
    // A processor that returns its own memory hands over ownership: the samples are copied and the
    // block is released with free(), so it must come from malloc(). If it worked in place, the
    // buffer is only trimmed, never grown past its size.
    if (out.mData != record_audio_buffer_.data()) {
      std::vector<int16_t> processed(static_cast<int16_t*>(out.mData), static_cast<int16_t*>(out.mData) + n);
      std::free(out.mData);
      record_audio_buffer_.swap(processed);
    } else {
      record_audio_buffer_.resize(std::min(n, record_audio_buffer_.size()));
    }
    samples = record_audio_buffer_.size();
  }
  if (auto fine = fine_audio_buffer_.load()) {
    fine->DeliverRecordedData(std::span<const int16_t>(record_audio_buffer_.data(), samples), kFixedDelayEstimateMs);
  }
  UpdateSilentCapture();
  int type = session.audioFrameType();
  // The session gets the samples after muting and processing. 1000 selects recorded audio only,
  // 1001 in OnGetPlayoutData() selects playout only, and 1002 and 1003 select both.
  if (type == 1000 || type == 1002 || type == 1003) {
    session.getRecordedData(record_audio_buffer_.data(), uint32_t(samples * 2), uint32_t(io_record_rate_.load()),
                            uint32_t(channels), 2, uint64_t(now));
  }
  return noErr;
}

OSStatus AudioDeviceIOS::OnGetPlayoutData(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time_stamp,
                                          uint32_t, uint32_t num_frames, AudioBufferList* io_data) {
  if (!io_data || io_data->mNumberBuffers < 1) return kAudio_ParamError;
  AudioBuffer& buffer = io_data->mBuffers[0];
  // Covers callbacks before StartPlayout() has finished and after a stop. The buffer is zeroed as
  // well as flagged, so stale memory is not played.
  if (playing_.load(std::memory_order_acquire) == 0) {
    if (flags) *flags |= kAudioUnitRenderAction_OutputIsSilence;
    if (buffer.mData) std::memset(buffer.mData, 0, buffer.mDataByteSize);
    return noErr;
  }
  ++num_playout_callbacks_;
  int64_t now = rtc::TimeMillis();
  const int playout_rate = io_playout_rate_.load();
  if (time_stamp && time_stamp->mSampleTime != double(num_frames) && last_playout_time_ != 0 && playout_rate > 0) {
    int64_t gap = now - last_playout_time_;
    // 480 frames at 48000 Hz last 10 ms, so the threshold is 16 ms and a gap of 20 ms counts as a
    // possible glitch.
    int64_t threshold = int64_t(1.6 * (double(io_playout_frames_.load()) / (playout_rate / 1000.0)));
    if (gap > threshold) {
      MRTC_AUDIO_WARNING("Possible playout audio glitch detected.\n  Time since last OnGetPlayoutData was %lld ms.\n",
                         (long long)gap);
      // With that threshold of 16 ms, a gap of 50 ms is reported, while one of 150 ms is put down
      // to a device switch. If the threshold itself is 120 ms or more, this exception does not
      // apply.
      if (threshold < kDeviceSwitchGapMs && gap > kDeviceSwitchGapMs) {
        MRTC_AUDIO_INFO("Glitch warning is ignored. Probably caused by device switch.");
      } else {
        // Posted because the interruption flag it checks belongs to the queue and the I/O thread
        // should not wait.
        PostTask([](AudioDeviceIOS& d) { d.HandlePlayoutGlitchDetected(); });
      }
    }
  }
  last_playout_time_ = now;
  // Never write past the buffer the unit gave, whatever an application device claims.
  size_t samples = std::min<size_t>(size_t(num_frames) * std::max<uint32_t>(1, buffer.mNumberChannels),
                                    buffer.mDataByteSize / 2);
  auto* data = static_cast<int16_t*>(buffer.mData);
  if (auto fine = fine_audio_buffer_.load(); fine && data) {
    fine->GetPlayoutData(std::span<int16_t>(data, samples), kFixedDelayEstimateMs);
  } else if (data) {
    std::fill(data, data + samples, 0);
  }
  // Stored once the buffer is filled; AudioPauseMonitor() reads it to tell whether playout has
  // stalled.
  last_playout_callback_ms_.store(int32_t(rtc::TimeMillis() - start_time_ms_), std::memory_order_release);
  auto& session = Session();
  // Muting comes after the data was fetched, so the source keeps advancing while muted. The
  // session's copy below then holds zeros too.
  if (session.isAudioSpeakerMute() && data) std::fill(data, data + samples, 0);
  int type = session.audioFrameType();
  if ((type == 1001 || type == 1002 || type == 1003) && data) {
    session.getPlayoutData(data, uint32_t(samples * 2), uint32_t(playout_rate),
                           buffer.mNumberChannels, 2, uint64_t(now));
  }
  return noErr;
}

}  // namespace webrtc
