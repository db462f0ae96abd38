#pragma once

#include <atomic>

#include "engine/sdk/native/src/audio/audio_unit_imp.h"

namespace webrtc {

// A unit over one platform I/O unit: voice-processing normally, remote I/O with stereo playout
// ("MRTC.AudioDevice.PlayStereo" = "Enabled"). A capture unit enables only the input element, a
// playout unit only the output element. Owned by the audio device.
class VoiceProcessingAudioUnit : public AudioUnitImp {
 public:
  explicit VoiceProcessingAudioUnit(VoiceProcessingAudioUnitObserver* observer);
  ~VoiceProcessingAudioUnit() override;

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

  static bool StereoPlayoutEnabled();

 private:
  static platform::media::OSStatus OnDeliverRecordedData(
      void* in_ref_con, platform::media::AudioUnitRenderActionFlags* flags,
      const platform::media::AudioTimeStamp* time_stamp, uint32_t bus_number, uint32_t num_frames,
      platform::media::AudioBufferList* io_data);
  static platform::media::OSStatus OnGetPlayoutData(
      void* in_ref_con, platform::media::AudioUnitRenderActionFlags* flags,
      const platform::media::AudioTimeStamp* time_stamp, uint32_t bus_number, uint32_t num_frames,
      platform::media::AudioBufferList* io_data);
  platform::media::AudioStreamBasicDescription Format(int channels) const;
  void DisposeAudioUnit();

  std::atomic<platform::media::AudioUnit> vpio_unit_{nullptr};  // read on the I/O thread
  std::atomic<int32_t> state_{kInitRequired};
  int32_t type_ = kAudioInput;
};

}  // namespace webrtc
