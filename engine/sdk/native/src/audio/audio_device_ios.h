#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "engine/modules/audio_device/audio_device_buffer.h"
#include "engine/modules/audio_device/audio_device_generic.h"
#include "engine/modules/audio_device/audio_parameters.h"
#include "engine/modules/audio_device/fine_audio_buffer.h"
#include "engine/modules/audio_device/task_queue.h"
#include "engine/sdk/native/src/audio/audio_session_observer.h"
#include "engine/sdk/native/src/audio/audio_unit_imp.h"

class MCloudRTCNativeAudioSessionDelegateAdapter;
class MCloudRTCExternalAudioProcessDeviceDelegate;

namespace webrtc {

// The platform audio device: a capture unit and a playout unit, each created, started and
// stopped on its own. Owned through a shared pointer (the module holds it); tasks on
// "audio_task_q" keep weak references. Every lifecycle operation runs on "audio_task_q" and the
// caller waits for its result, so starts and stops from any thread are ordered and their
// failures are reported. The I/O callbacks run on the units' I/O threads.
class AudioDeviceIOS : public AudioDeviceGeneric,
                       public AudioSessionObserver,
                       public VoiceProcessingAudioUnitObserver,
                       public std::enable_shared_from_this<AudioDeviceIOS> {
 public:
  explicit AudioDeviceIOS(bool bypass_voice_processing = false);
  ~AudioDeviceIOS() override;

  // Called by the module's destructor: stops everything and detaches from the session.
  void shutdown();

  void AttachAudioBuffer(AudioDeviceBuffer* audio_buffer) override;

  int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& audio_layer) const override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override { return initialized_.load(); }

  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetRecordingDevice(uint16_t index) override;
  int32_t PlayoutIsAvailable(bool& available) override;
  int32_t RecordingIsAvailable(bool& available) override;

  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override { return playout_is_initialized_.load(); }
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override { return record_is_initialized_.load(); }
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override { return playing_.load(std::memory_order_acquire) != 0; }
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override { return recording_.load(std::memory_order_acquire) != 0; }

  int32_t InitSpeaker() override { return 0; }
  bool SpeakerIsInitialized() const override { return true; }
  int32_t InitMicrophone() override { return 0; }
  bool MicrophoneIsInitialized() const override { return true; }
  int32_t SpeakerMuteIsAvailable(bool& available) override;
  int32_t SetSpeakerMute(bool enable) override { return -1; }
  int32_t SpeakerMute(bool& enabled) const override { return -1; }
  int32_t MicrophoneMuteIsAvailable(bool& available) override;
  int32_t SetMicrophoneMute(bool enable) override { return -1; }
  int32_t MicrophoneMute(bool& enabled) const override { return -1; }
  int32_t StereoPlayoutIsAvailable(bool& available) override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool& enabled) const override;
  int32_t StereoRecordingIsAvailable(bool& available) override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool& enabled) const override;
  int32_t PlayoutDelay(uint16_t& delay_ms) const override;
  int32_t GetPlayoutUnderrunCount() const override { return -1; }
  int GetPlayoutAudioParameters(AudioParameters* params) const override;
  int GetRecordAudioParameters(AudioParameters* params) const override;

  // AudioSessionObserver: each posts its work to "audio_task_q".
  void OnResetAudioDevice() override;
  void OnInterruptionBegin() override;
  void OnInterruptionEnd() override;
  void OnValidRouteChange() override;
  void OnCanPlayOrRecordChange(bool can_play_or_record) override;
  void OnChangedOutputVolume() override;

  // VoiceProcessingAudioUnitObserver (I/O threads).
  platform::media::OSStatus OnDeliverRecordedData(platform::media::AudioUnitRenderActionFlags* flags,
                                                  const platform::media::AudioTimeStamp* time_stamp,
                                                  uint32_t bus_number, uint32_t num_frames,
                                                  platform::media::AudioBufferList* io_data) override;
  platform::media::OSStatus OnGetPlayoutData(platform::media::AudioUnitRenderActionFlags* flags,
                                             const platform::media::AudioTimeStamp* time_stamp,
                                             uint32_t bus_number, uint32_t num_frames,
                                             platform::media::AudioBufferList* io_data) override;

  // Tests: how many times a unit of the type was started by ForceStart, and its state (-1: none).
  int force_starts(int type) const { return force_starts_[type & 1].load(); }
  int unit_state(int type) const;
  int64_t glitches() const { return num_detected_playout_glitches_.load(); }
  bool silent_capture_running() const { return silent_capture_active_.load(); }

 private:
  // Runs `f` on the task queue (inline when already there) and returns its result.
  int32_t RunOnQueue(const std::function<int32_t()>& f);
  void PostTask(std::function<void(AudioDeviceIOS&)> task);

  bool InitPlayOrRecord(int type);
  bool CreateAudioUnit(int type);
  bool ConfigureAudioSession();
  void UnconfigureAudioSession();
  void SetupAudioBuffersForActiveAudioSession();
  void UpdateAudioDevicebuffer();
  void UpdateAudioUnit(int type, bool can_play_or_record);
  void ShutdownPlayOrRecord(int type);
  void PrepareForNewStart();
  int32_t StopPlayoutOnQueue();
  int32_t StopRecordingOnQueue();

  void HandleInterruptionBegin();
  void HandleInterruptionEnd();
  void HandleCanPlayOrRecordChange(bool can_play_or_record);
  void AudioPauseMonitor();
  void DealyCaptureMonitor();
  void AudioCaptureCheck();
  void HandlePlayoutGlitchDetected();
  void HandleOutputVolumeChange();
  // Local capture disabled by the session while recording: stop the unit, feed silence.
  void UpdateSilentCapture();
  void PostPlayerNotification(const char* name) const;
  std::unique_ptr<AudioUnitImp>& unit(int type) { return type == AudioUnitImp::kAudioInput ? audio_unit_input_ : audio_unit_output_; }

  const bool bypass_voice_processing_;
  AudioDeviceBuffer* audio_device_buffer_ = nullptr;
  AudioParameters playout_parameters_;
  AudioParameters record_parameters_;
  std::unique_ptr<AudioUnitImp> audio_unit_input_;   // task queue
  std::unique_ptr<AudioUnitImp> audio_unit_output_;  // task queue
  std::atomic<AudioUnitImp*> input_unit_for_io_{nullptr};  // the capture unit as its I/O thread sees it
  std::atomic<std::shared_ptr<FineAudioBuffer>> fine_audio_buffer_;
  std::vector<int16_t> record_audio_buffer_;  // capture thread
  std::atomic<int> recording_{0};
  std::atomic<int> playing_{0};
  std::atomic<bool> record_is_initialized_{false};
  std::atomic<bool> playout_is_initialized_{false};
  std::atomic<bool> initialized_{false};
  bool audio_is_initialized_ = false;           // task queue
  bool playout_audio_is_initialized_ = false;   // task queue
  bool is_interrupted_ = false;                 // task queue
  bool has_configured_session_ = false;         // task queue
  bool playout_paused_ = false;                 // task queue
  const int64_t start_time_ms_;
  std::atomic<int32_t> last_playout_callback_ms_{0};
  std::atomic<int64_t> last_capture_time_ms_{0};
  std::atomic<int64_t> num_detected_playout_glitches_{0};
  std::atomic<int64_t> num_playout_callbacks_{0};
  int64_t last_playout_time_ = 0;  // playout thread
  std::atomic<int> sample_rate_mismatch_{0};
  // What the I/O threads read of the parameters (the task queue rewrites the parameters).
  std::atomic<int> io_record_rate_{0};
  std::atomic<size_t> io_record_channels_{1};
  std::atomic<int> io_playout_rate_{0};
  std::atomic<size_t> io_playout_frames_{0};
  std::atomic<int> force_starts_[2] = {0, 0};
  RepeatingTaskHandle pause_monitor_task_;
  RepeatingTaskHandle capture_check_task_;
  RepeatingTaskHandle silent_capture_task_;  // task queue only
  std::atomic<bool> silent_capture_active_{false};
  std::atomic<bool> silent_switch_posted_{false};
  std::atomic<int64_t> last_output_volume_change_time_{0};
  std::shared_ptr<MCloudRTCNativeAudioSessionDelegateAdapter> audio_session_observer_;
  std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> external_process_;
  std::unique_ptr<TaskQueue> task_queue_;  // last: destroyed first, with no task running
};

}  // namespace webrtc
