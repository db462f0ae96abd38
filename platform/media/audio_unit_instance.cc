/*
 * Moves 16-bit PCM between client callbacks and an AudioHardware object on a thread of its own.
 * Initialize freezes the formats and enable flags, then Start opens the hardware and hands Run a
 * snapshot of the settings. Each period, Run reads into captured_, calls the input callback, which
 * can fetch those samples through Render, then has the render callback fill the buffer to play.
 * stop_ ends the loop, while io_thread_id_ lets Stop and Uninitialize refuse to wait for their own
 * thread and confines Render to it.
 */
#include "platform/media/audio_unit_instance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/media/audio_session.h"

namespace platform::media {
namespace {

// Mono 16-bit, so a frame and a packet are both one sample of 2 bytes; the result passes
// ValidFormat.
AudioStreamBasicDescription DefaultFormat() {
  AudioStreamBasicDescription f;
  f.mSampleRate = 48000;
  f.mFormatID = kAudioFormatLinearPCM;
  f.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  f.mBytesPerPacket = 2;
  f.mFramesPerPacket = 1;
  f.mBytesPerFrame = 2;
  f.mChannelsPerFrame = 1;
  f.mBitsPerChannel = 16;
  return f;
}

template <typename T>
OSStatus Read(const void* data, uint32_t size, T* out) {
  // The size must match exactly, and a failed read leaves the target, and so the current setting,
  // unchanged.
  if (!data || size != sizeof(T)) return kAudioUnitErr_InvalidPropertyValue;
  std::memcpy(out, data, sizeof(T));
  return noErr;
}

template <typename T>
OSStatus Write(const T& value, void* data, uint32_t* size) {
  // A larger buffer is accepted, and size then reports the bytes written.
  if (!data || !size || *size < sizeof(T)) return kAudioUnitErr_InvalidPropertyValue;
  std::memcpy(data, &value, sizeof(T));
  *size = sizeof(T);
  return noErr;
}

uint64_t NowNanos() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

}  // namespace

AudioUnitInstance::AudioUnitInstance(uint32_t sub_type)
    : sub_type_(sub_type), input_format_(DefaultFormat()), output_format_(DefaultFormat()) {}

AudioUnitInstance::~AudioUnitInstance() { Stop(); }

bool AudioUnitInstance::ValidFormat(const AudioStreamBasicDescription& f) {
  // Frame and packet sizes must agree with the channel count: 2 bytes for mono, 4 for stereo.
  // Start and Run rely on this when they size buffers as int16_t samples times channels.
  return f.mFormatID == kAudioFormatLinearPCM && (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) &&
         !(f.mFormatFlags & kAudioFormatFlagIsFloat) && f.mBitsPerChannel == 16 &&
         (f.mChannelsPerFrame == 1 || f.mChannelsPerFrame == 2) && f.mFramesPerPacket == 1 &&
         f.mBytesPerFrame == 2 * f.mChannelsPerFrame && f.mBytesPerPacket == f.mBytesPerFrame &&
         f.mSampleRate >= 8000 && f.mSampleRate <= 192000;
}

OSStatus AudioUnitInstance::SetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (id) {
    case kAudioOutputUnitProperty_EnableIO: {
      uint32_t v;
      if (OSStatus s = Read(data, size, &v)) return s;
      // Locked until Uninitialize, which also stops the unit, so the flags can't drift from what a
      // running thread was given.
      if (initialized_) return kAudioUnitErr_CannotDoInCurrentContext;
      // Enabling names the hardware side of each bus, the opposite scope from the one the stream
      // format uses.
      if (scope == kAudioUnitScope_Input && element == 1) {
        input_enabled_ = v != 0;
      } else if (scope == kAudioUnitScope_Output && element == 0) {
        output_enabled_ = v != 0;
      } else {
        return kAudioUnitErr_InvalidElement;
      }
      return noErr;
    }
    case kAudioUnitProperty_ShouldAllocateBuffer: {
      uint32_t v;
      if (OSStatus s = Read(data, size, &v)) return s;
      should_allocate_ = v != 0;
      return noErr;
    }
    case kAudioOutputUnitProperty_SetInputCallback:
      if (element != 1) return kAudioUnitErr_InvalidElement;
      // Accepted while running too, but the I/O thread keeps the copies Start gave it, so a new
      // callback takes effect at the next Start.
      return Read(data, size, &input_callback_);
    case kAudioUnitProperty_SetRenderCallback:
      if (scope != kAudioUnitScope_Input || element != 0) return kAudioUnitErr_InvalidElement;
      return Read(data, size, &render_callback_);
    case kAudioUnitProperty_StreamFormat: {
      AudioStreamBasicDescription f;
      if (OSStatus s = Read(data, size, &f)) return s;
      if (!ValidFormat(f)) return kAudioUnitErr_FormatNotSupported;
      if (initialized_) return kAudioUnitErr_CannotDoInCurrentContext;
      if (scope == kAudioUnitScope_Output && element == 1) {
        input_format_ = f;
      } else if (scope == kAudioUnitScope_Input && element == 0) {
        output_format_ = f;
      } else {
        return kAudioUnitErr_InvalidElement;
      }
      return noErr;
    }
    case kAUVoiceIOProperty_VoiceProcessingEnableAGC: {
      if (sub_type_ != kAudioUnitSubType_VoiceProcessingIO) return kAudioUnitErr_InvalidProperty;
      uint32_t v;
      if (OSStatus s = Read(data, size, &v)) return s;
      agc_ = v != 0;
      return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
      uint32_t v;
      if (OSStatus s = Read(data, size, &v)) return s;
      // As 0 is refused, a unit that was once given a count can't go back to following the
      // session's buffer duration.
      if (v == 0 || v > 8192) return kAudioUnitErr_InvalidPropertyValue;
      max_frames_ = v;
      return noErr;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnitInstance::GetProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                                        AudioUnitElement element, void* data, uint32_t* size) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch (id) {
    case kAudioOutputUnitProperty_EnableIO:
      if (scope == kAudioUnitScope_Input && element == 1) return Write(uint32_t(input_enabled_), data, size);
      if (scope == kAudioUnitScope_Output && element == 0) return Write(uint32_t(output_enabled_), data, size);
      return kAudioUnitErr_InvalidElement;
    case kAudioUnitProperty_ShouldAllocateBuffer:
      return Write(uint32_t(should_allocate_), data, size);
    case kAudioUnitProperty_StreamFormat:
      if (scope == kAudioUnitScope_Output && element == 1) return Write(input_format_, data, size);
      if (scope == kAudioUnitScope_Input && element == 0) return Write(output_format_, data, size);
      return kAudioUnitErr_InvalidElement;
    case kAUVoiceIOProperty_VoiceProcessingEnableAGC:
      if (sub_type_ != kAudioUnitSubType_VoiceProcessingIO) return kAudioUnitErr_InvalidProperty;
      return Write(agc_, data, size);
    case kAudioOutputUnitProperty_SetInputCallback:
      return Write(input_callback_, data, size);
    case kAudioUnitProperty_SetRenderCallback:
      return Write(render_callback_, data, size);
    case kAudioUnitProperty_MaximumFramesPerSlice:
      return Write(max_frames_, data, size);
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnitInstance::Initialize() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Opens no hardware; it only freezes the settings above and lets Start proceed, so repeating it
  // is harmless.
  initialized_ = true;
  return noErr;
}

OSStatus AudioUnitInstance::Uninitialize() {
  // Tested first because Stop would refuse here as well, and the unit would end up uninitialised
  // with its thread still running.
  if (io_thread_id_.load() == std::this_thread::get_id()) return kAudioUnitErr_CannotDoInCurrentContext;
  // Stop locks mutex_ itself and the mutex is not recursive, so this call has to come before the
  // lock.
  Stop();
  std::lock_guard<std::mutex> lock(mutex_);
  initialized_ = false;
  return noErr;
}

OSStatus AudioUnitInstance::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialized_) return kAudioUnitErr_Uninitialized;
  if (running_) return noErr;
  if (input_enabled_ && !input_callback_.inputProc) return kAudioUnitErr_NoConnection;
  const bool input = input_enabled_;
  // An enabled output without a callback is just left off, whereas an enabled input without one
  // was an error above.
  const bool output = output_enabled_ && render_callback_.inputProc;
  // Both buses run at the client rate of the enabled side (input first, as the hardware would).
  double rate = input ? input_format_.mSampleRate : output_format_.mSampleRate;
  int frames = int(max_frames_);
  if (frames == 0) {
    double duration = AudioSession::sharedInstance().IOBufferDuration();
    // At 48000 Hz a duration of 0.01 s gives 480 frames; the floor of 16 keeps a tiny or zero
    // duration from producing an empty period.
    frames = std::max(16, int(std::lround(rate * duration)));
  }
  AudioHardware::Config config;
  config.sample_rate = rate;
  // A side that is off is opened with 0 channels.
  config.input_channels = input ? int(input_format_.mChannelsPerFrame) : 0;
  config.output_channels = output ? int(output_format_.mChannelsPerFrame) : 0;
  config.frames_per_period = frames;
  auto hw = CreateAudioHardware();
  // No member has changed yet, so after a failure the unit is still stopped and Start can be tried
  // again.
  if (!hw || !hw->Open(config)) return kAudioUnitErr_Unauthorized;
  // Holds one period of interleaved samples: 480 stereo frames need 960.
  captured_.assign(size_t(frames) * std::max(1, config.input_channels), 0);
  // Left true by an earlier Stop, this would make the new thread leave its loop at once.
  stop_.store(false);
  running_ = true;
  // Run owns the hardware and works on copies, so it never takes mutex_ itself and a callback can
  // set or get properties without deadlock.
  io_thread_ = std::thread(&AudioUnitInstance::Run, this, std::move(hw), input, output, frames,
                           input_callback_, render_callback_, config.input_channels,
                           config.output_channels);
  return noErr;
}

OSStatus AudioUnitInstance::Stop() {
  if (io_thread_id_.load() == std::this_thread::get_id()) return kAudioUnitErr_CannotDoInCurrentContext;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // running_ stays true when Run ends by itself after a hardware failure, so that thread is
    // still joined here.
    if (!running_) return noErr;
    running_ = false;
    stop_.store(true);
    thread = std::move(io_thread_);
  }
  // Joined outside the lock, because a callback may be waiting for mutex_ in a property call and
  // the thread could then never finish.
  if (thread.joinable()) thread.join();
  return noErr;
}

void AudioUnitInstance::Run(std::unique_ptr<AudioHardware> hw, bool input, bool output, int frames,
                            AURenderCallbackStruct input_cb, AURenderCallbackStruct render_cb,
                            int in_ch, int out_ch) {
  io_thread_id_.store(std::this_thread::get_id());
  std::vector<int16_t> play(size_t(frames) * std::max(1, out_ch));
  double sample_time = 0;
  while (!stop_.load(std::memory_order_acquire)) {
    if (!hw->WaitForPeriod()) break;
    // Stop may have been called during the wait, so this avoids starting another round of
    // callbacks.
    if (stop_.load(std::memory_order_acquire)) break;
    AudioTimeStamp ts;
    ts.mSampleTime = sample_time;
    ts.mHostTime = NowNanos();
    ts.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    if (input) {
      if (!hw->Read(captured_.data(), frames)) break;
      AudioUnitRenderActionFlags flags = 0;
      // No buffer is passed: the callback fetches the period through Render while captured_ still
      // holds it. Its status is ignored.
      input_cb.inputProc(input_cb.inputProcRefCon, &flags, &ts, 1, uint32_t(frames), nullptr);
    }
    if (output) {
      AudioBufferList list;
      list.mNumberBuffers = 1;
      list.mBuffers[0].mNumberChannels = uint32_t(out_ch);
      // Bytes, not samples: 480 stereo frames are 960 samples, so 1920 bytes.
      list.mBuffers[0].mDataByteSize = uint32_t(play.size() * 2);
      list.mBuffers[0].mData = play.data();
      AudioUnitRenderActionFlags flags = 0;
      OSStatus s = render_cb.inputProc(render_cb.inputProcRefCon, &flags, &ts, 0, uint32_t(frames), &list);
      // play is reused each period, so without clearing it an error or a silence flag would let
      // old or half-written samples be heard.
      if (s != noErr || (flags & kAudioUnitRenderAction_OutputIsSilence)) {
        std::fill(play.begin(), play.end(), 0);
      }
      if (!hw->Write(play.data(), frames)) break;
    }
    // Counts frames since Start, so 480-frame periods are stamped 0, 480, 960.
    sample_time += frames;
  }
  hw->Close();
  // A finished thread's id can be reused, and Stop would then mistake an unrelated caller for the
  // I/O thread.
  io_thread_id_.store(std::thread::id());
}

OSStatus AudioUnitInstance::Render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                                   uint32_t bus, uint32_t frames, AudioBufferList* io_data) {
  if (bus != 1) return kAudioUnitErr_InvalidElement;
  // captured_ has no lock; on this thread the copy can't overlap the next hardware read.
  if (io_thread_id_.load() != std::this_thread::get_id()) return kAudioUnitErr_CannotDoInCurrentContext;
  if (!io_data || io_data->mNumberBuffers < 1 || !io_data->mBuffers[0].mData) return kAudio_ParamError;
  // Sized by the caller's channel count, not the stream format: 480 frames in one channel want 960
  // bytes. Fewer frames than the period copy its start, and nothing is consumed, so a second call
  // gets the same samples.
  size_t want = size_t(frames) * 2 * std::max<uint32_t>(1, io_data->mBuffers[0].mNumberChannels);
  size_t have = captured_.size() * 2;
  if (want > have || io_data->mBuffers[0].mDataByteSize < want) return kAudio_ParamError;
  std::memcpy(io_data->mBuffers[0].mData, captured_.data(), want);
  io_data->mBuffers[0].mDataByteSize = uint32_t(want);
  return noErr;
}

}  // namespace platform::media
