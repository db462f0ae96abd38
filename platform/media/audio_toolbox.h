#pragma once

#include <cstdint>

// A small stand-in for the audio-unit C interface the engine's audio device drives: component
// lookup, I/O units with properties, initialise/start/stop and render. An output unit runs an I/O
// thread over the process's audio hardware (audio_hardware.h); on each period it calls the input
// callback (bus 1) and then the render callback (bus 0), each with a time stamp.
namespace platform::media {

using OSStatus = int32_t;
using AudioUnitPropertyID = uint32_t;
using AudioUnitScope = uint32_t;
using AudioUnitElement = uint32_t;
using AudioUnitRenderActionFlags = uint32_t;

constexpr uint32_t FourCharCode(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_Unauthorized = -10847;  // the hardware could not be opened

constexpr uint32_t kAudioUnitType_Output = FourCharCode("auou");
constexpr uint32_t kAudioUnitSubType_RemoteIO = FourCharCode("rioc");
constexpr uint32_t kAudioUnitSubType_VoiceProcessingIO = FourCharCode("vpio");
constexpr uint32_t kAudioUnitManufacturer_Apple = FourCharCode("appl");

constexpr uint32_t kAudioFormatLinearPCM = FourCharCode("lpcm");
constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr uint32_t kAudioFormatFlagIsPacked = 1u << 3;

constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
constexpr AudioUnitPropertyID kAudioUnitProperty_ShouldAllocateBuffer = 51;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_EnableIO = 2003;
constexpr AudioUnitPropertyID kAudioOutputUnitProperty_SetInputCallback = 2005;
constexpr AudioUnitPropertyID kAUVoiceIOProperty_VoiceProcessingEnableAGC = 2101;
// Our own: frames per I/O period (the session's buffer duration decides it otherwise).
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;

constexpr AudioUnitRenderActionFlags kAudioUnitRenderAction_OutputIsSilence = 1u << 4;

constexpr uint32_t kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr uint32_t kAudioTimeStampHostTimeValid = 1u << 1;

struct AudioComponentDescription {
  uint32_t componentType = 0;
  uint32_t componentSubType = 0;
  uint32_t componentManufacturer = 0;
  uint32_t componentFlags = 0;
  uint32_t componentFlagsMask = 0;
};

struct AudioStreamBasicDescription {
  double mSampleRate = 0;
  uint32_t mFormatID = 0;
  uint32_t mFormatFlags = 0;
  uint32_t mBytesPerPacket = 0;
  uint32_t mFramesPerPacket = 0;
  uint32_t mBytesPerFrame = 0;
  uint32_t mChannelsPerFrame = 0;
  uint32_t mBitsPerChannel = 0;
  uint32_t mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

struct AudioTimeStamp {
  double mSampleTime = 0;
  uint64_t mHostTime = 0;  // monotonic nanoseconds
  double mRateScalar = 1.0;
  uint64_t mWordClockTime = 0;
  uint32_t mFlags = 0;
};

struct AudioBuffer {
  uint32_t mNumberChannels = 0;
  uint32_t mDataByteSize = 0;
  void* mData = nullptr;
};

struct AudioBufferList {
  uint32_t mNumberBuffers = 0;
  AudioBuffer mBuffers[1];
};

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber,
                                      uint32_t inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
  AURenderCallback inputProc = nullptr;
  void* inputProcRefCon = nullptr;
};
static_assert(sizeof(AURenderCallbackStruct) == 16);

class AudioComponentRecord;
class AudioUnitInstance;
using AudioComponent = const AudioComponentRecord*;
using AudioUnit = AudioUnitInstance*;

// The I/O components ("auou" with "rioc" or "vpio", maker "appl"); null when none matches.
AudioComponent AudioComponentFindNext(AudioComponent in_component,
                                      const AudioComponentDescription* description);
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioUnit* out_instance);
OSStatus AudioComponentInstanceDispose(AudioUnit unit);

OSStatus AudioUnitSetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* data, uint32_t size);
OSStatus AudioUnitGetProperty(AudioUnit unit, AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* data, uint32_t* size);
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
OSStatus AudioOutputUnitStart(AudioUnit unit);
OSStatus AudioOutputUnitStop(AudioUnit unit);
// From the input callback: copies the captured period into `io_data` (bus 1 only).
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* io_action_flags,
                         const AudioTimeStamp* in_time_stamp, uint32_t in_output_bus_number,
                         uint32_t in_number_frames, AudioBufferList* io_data);

// Test hooks: the next `count` AudioUnitInitialize calls of any unit fail with `status`.
void AudioUnitFailNextInitializations(int count, OSStatus status);

}  // namespace platform::media
