#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/audio_hardware.h"
#include "platform/media/audio_toolbox.h"

namespace platform::media {

// One I/O unit (what an AudioUnit handle points at). Properties and state are guarded by one
// lock; the I/O thread runs between AudioOutputUnitStart and AudioOutputUnitStop and calls the
// callbacks that were set when the unit started. Stop joins the I/O thread, so it must not be
// called from a callback (it fails with kAudioUnitErr_CannotDoInCurrentContext there).
class AudioUnitInstance {
 public:
  explicit AudioUnitInstance(uint32_t sub_type);
  ~AudioUnitInstance();

  OSStatus SetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       const void* data, uint32_t size);
  OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                       void* data, uint32_t* size);
  OSStatus Initialize();
  OSStatus Uninitialize();
  OSStatus Start();
  OSStatus Stop();
  OSStatus Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, uint32_t bus,
                  uint32_t frames, AudioBufferList* io_data);

 private:
  static bool ValidFormat(const AudioStreamBasicDescription& f);
  void Run(std::unique_ptr<AudioHardware> hw, bool input, bool output, int frames,
           AURenderCallbackStruct input_cb, AURenderCallbackStruct render_cb, int in_ch, int out_ch);

  const uint32_t sub_type_;
  std::mutex mutex_;
  bool input_enabled_ = false;
  bool output_enabled_ = true;
  bool should_allocate_ = true;
  uint32_t agc_ = 1;
  uint32_t max_frames_ = 0;  // 0: from the session's buffer duration
  AURenderCallbackStruct input_callback_;
  AURenderCallbackStruct render_callback_;
  AudioStreamBasicDescription input_format_;   // bus 1, output scope: what the client reads
  AudioStreamBasicDescription output_format_;  // bus 0, input scope: what the client renders
  bool initialized_ = false;
  bool running_ = false;
  std::atomic<bool> stop_{false};
  std::thread io_thread_;
  std::atomic<std::thread::id> io_thread_id_{};
  std::vector<int16_t> captured_;  // I/O thread only
};

}  // namespace platform::media
