#pragma once

#include <atomic>
#include <memory>

#include "engine/sdk/native/src/audio/audio_unit_imp.h"
#include "engine/sdk/native/src/audio/external_audio_unit_observer.h"

class MCloudRTCExternalAudioRecordClient;
class MCloudRTCExternalAudioPlayerClient;
class MCloudRTCExternalAudioRecordDeviceDelegate;
class MCloudRTCExternalAudioPlayerDeviceDelegate;

namespace webrtc {

// A unit over the application's own devices, made by the audio device while the shared audio
// session has an external-audio delegate. Both sides hold the record and the player device; the
// type decides which one format, start and stop address. No I/O thread: the application pushes
// capture through the record client and pulls playout through the player client, on its own
// threads, and those calls reach the audio device's capture and playout paths directly.
class ExternalVoiceProcessingAudioUnit : public ExternalAudioUnitObserver, public AudioUnitImp {
 public:
  explicit ExternalVoiceProcessingAudioUnit(VoiceProcessingAudioUnitObserver* observer);
  ~ExternalVoiceProcessingAudioUnit() override;

  // ExternalAudioUnitObserver (application threads).
  platform::media::OSStatus OnDeliverRecordedData(platform::media::AudioUnitRenderActionFlags* flags,
                                                  const platform::media::AudioTimeStamp* time_stamp,
                                                  uint32_t bus_number, uint32_t num_frames,
                                                  platform::media::AudioBufferList* io_data) override;
  platform::media::OSStatus OnGetPlayoutData(platform::media::AudioUnitRenderActionFlags* flags,
                                             const platform::media::AudioTimeStamp* time_stamp,
                                             uint32_t bus_number, uint32_t num_frames,
                                             platform::media::AudioBufferList* io_data) override;

  bool Init(int32_t type) override;
  int32_t GetState() const override { return state_.load(); }
  bool Initialize(double sample_rate) override;
  bool ForceStart() override;
  bool Setup() override;
  bool Start() override;
  bool Stop() override;
  bool Uninitialize() override;
  platform::media::AudioStreamBasicDescription GetFormat(double sample_rate) const override;
  platform::media::OSStatus Render(platform::media::AudioUnitRenderActionFlags* flags,
                                   const platform::media::AudioTimeStamp* time_stamp,
                                   uint32_t output_bus_number, uint32_t num_frames,
                                   platform::media::AudioBufferList* io_data) override;

  const std::shared_ptr<MCloudRTCExternalAudioRecordClient>& record_client() const { return record_client_; }
  const std::shared_ptr<MCloudRTCExternalAudioPlayerClient>& player_client() const { return player_client_; }

 private:
  bool StartDevice();
  bool StopDevice();

  std::atomic<int32_t> state_{kInitRequired};
  int32_t type_ = kAudioInput;
  std::shared_ptr<MCloudRTCExternalAudioRecordClient> record_client_;
  std::shared_ptr<MCloudRTCExternalAudioPlayerClient> player_client_;
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> record_device_;
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> player_device_;
};

}  // namespace webrtc
