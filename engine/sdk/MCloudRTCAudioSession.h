#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCAudioFrameHooks.h"
#include "engine/sdk/MCloudRTCAudioSessionDelegate.h"

struct MCloudRTCAudioSessionConfiguration;

class MCloudRTCExternalAudioRecordClient;
class MCloudRTCExternalAudioPlayerClient;
class MCloudRTCExternalAudioRecordDeviceDelegate;
class MCloudRTCExternalAudioPlayerDeviceDelegate;
class MCloudRTCExternalAudioProcessDeviceDelegate;

// Supplier of application audio devices (the facade when the application brings its own).
class MCloudRTCAudioSessionExternalAudioDeleagte {
 public:
  virtual ~MCloudRTCAudioSessionExternalAudioDeleagte() = default;
  virtual std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) = 0;
  virtual std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) = 0;
};

// Supplier of an external audio processor.
class MCloudRTCAudioSessionExternalAudioProcessDeleagte {
 public:
  virtual ~MCloudRTCAudioSessionExternalAudioProcessDeleagte() = default;
  virtual std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> createExternalProcess() = 0;
};

// Which PCM frames the audio device hands to the application.
enum MCloudRTCAudioFrameType : int {
  kMCloudRTCAudioFrameRecord = 1000,
  kMCloudRTCAudioFramePlayout = 1001,
  kMCloudRTCAudioFrameRecordAndPlayout = 1002,
  kMCloudRTCAudioFrameMix = 1003,
};

// The process-wide audio session over the platform session. Its switches are read by the audio
// device on its own threads, so they are atomics; the delegates are weak and locked at each use.
// Configuration calls need lockForConfiguration (a recursive lock) held by the caller.
class MCloudRTCAudioSession {
 public:
  static MCloudRTCAudioSession& sharedInstance();

  // Delegates, weakly held; events go to a copy of the list.
  void addDelegate(std::weak_ptr<MCloudRTCAudioSessionDelegate> delegate);
  void pushDelegate(std::weak_ptr<MCloudRTCAudioSessionDelegate> delegate) { addDelegate(std::move(delegate)); }
  void removeDelegate(const std::shared_ptr<MCloudRTCAudioSessionDelegate>& delegate);

  void lockForConfiguration();
  void unlockForConfiguration();
  bool isLocked() const;

  // Activation (counted); the platform session is switched on the first activation and the
  // last deactivation, or handed to the delegates while isExternalSetActive.
  bool setActive(bool active, std::string* error);
  bool isActive() const;
  int activationCount() const;
  bool setConfiguration(const MCloudRTCAudioSessionConfiguration& configuration, bool active,
                        std::string* error);
  bool beginWebRTCSession(std::string* error);
  bool endWebRTCSession(std::string* error);
  bool configureWebRTCSession(std::string* error);
  bool unconfigureWebRTCSession(std::string* error);

  // With manual audio, play and record only while audio is enabled.
  void setUseManualAudio(bool value);
  bool useManualAudio() const { return useManualAudio_.load(); }
  void setIsAudioEnabled(bool value);
  bool isAudioEnabled() const { return isAudioEnabled_.load(); }
  bool canPlayOrRecord() const;
  bool isInterrupted() const { return isInterrupted_.load(); }

  double sampleRate() const;
  double IOBufferDuration() const;
  bool inputAvailable() const;
  int outputNumberOfChannels() const;
  std::string description() const;

  // Platform events (and tests) raise these.
  void notifyDidBeginInterruption();
  void notifyDidEndInterruptionWithShouldResumeSession(bool shouldResumeSession);
  void notifyDidChangeRoute();
  void notifyDidChangeRoute(uint64_t reason, const platform::media::AudioSession::Route& previousRoute);
  void notifyDidDetectPlayoutGlitch(int64_t totalNumberOfGlitches);

  // Switches the audio device reads on every callback.
  void setIsAudioSpeakerMute(bool v) { isAudioSpeakerMute_.store(v); }
  bool isAudioSpeakerMute() const { return isAudioSpeakerMute_.load(); }
  void setDisableAudioLocalCapture(bool v) { disableAudioLocalCapture_.store(v); }
  bool disableAudioLocalCapture() const { return disableAudioLocalCapture_.load(); }
  void setIsMicphoneMute(bool v) { isMicphoneMute_.store(v); }
  bool isMicphoneMute() const { return isMicphoneMute_.load(); }
  void setIsExternalSetActive(bool v) { isExternalSetActive_.store(v); }
  bool isExternalSetActive() const { return isExternalSetActive_.load(); }

  // Recording and playing state, as the audio device reports it.
  void changeRecording(bool recording) { isRecording_.store(recording); }
  bool isRecording() const { return isRecording_.load(); }
  void changePlaying(bool playing) { isPlaying_.store(playing); }
  bool isPlaying() const { return isPlaying_.load(); }
  void resetRecording();

  // Always true.
  bool resetAudioUnit();
  void didAudioPlayPauseStart();
  void didAudioPlayPauseStop();

  // PCM hooks of the audio device (MCloudRTCAudioFrameHooks says what each frame type delivers).
  void getRecordedData(const int16_t* data, uint32_t dataSize, uint32_t sampleRate,
                       uint32_t numOfChannels, uint32_t bitDepth, uint64_t timeStamp);
  void getPlayoutData(const int16_t* data, uint32_t dataSize, uint32_t sampleRate,
                      uint32_t numOfChannels, uint32_t bitDepth, uint64_t timeStamp);
  // Delivers one frame to every delegate, synchronously on the calling thread.
  void callbackAudioData(const std::vector<uint8_t>& data, int sampleRate, int numOfChannels, int bitDepth,
                         uint64_t timeStamp, int audioType);
  // The rate and channel count recorded frames are converted to (0 until the session is
  // configured for the engine).
  void recordFormat(uint32_t* sampleRate, uint32_t* channels) const;
  const MCloudRTCAudioFrameHooks& frameHooks() const { return frameHooks_; }

  bool enableExternalAudio() const { return externalAudioDelegate() != nullptr; }
  bool enableExternalAudioProcess() const { return externalAudioProcessDelegate() != nullptr; }
  std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> createExternalProcess();
  // The external-audio delegate's devices; nullptr without a delegate.
  std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> createExternalRecord(
      std::shared_ptr<MCloudRTCExternalAudioRecordClient> client);
  std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> createExternalPlayer(
      std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client);

  // Tests: back to the state after start-up (delegates and switches cleared).
  void resetForTesting();

  // The last call wins; 0 (no frames) until the first.
  void setAudioFrameType(int type) { audioFrameType_.store(type); }
  int audioFrameType() const { return audioFrameType_.load(); }

  void setExternalAudioDelegate(std::weak_ptr<MCloudRTCAudioSessionExternalAudioDeleagte> d);
  std::shared_ptr<MCloudRTCAudioSessionExternalAudioDeleagte> externalAudioDelegate() const;
  void setExternalAudioProcessDelegate(
      std::weak_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte> d);
  std::shared_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte> externalAudioProcessDelegate()
      const;

 private:
  // Listens to the platform session's route changes.
  MCloudRTCAudioSession();
  std::vector<std::shared_ptr<MCloudRTCAudioSessionDelegate>> delegates() const;
  void forEachDelegate(const std::function<void(MCloudRTCAudioSessionDelegate&)>& f);

  std::atomic<int> audioFrameType_{0};
  std::atomic<bool> isAudioSpeakerMute_{false};
  std::atomic<bool> disableAudioLocalCapture_{false};
  std::atomic<bool> isMicphoneMute_{false};
  std::atomic<bool> isExternalSetActive_{false};
  std::atomic<bool> isRecording_{false};
  std::atomic<bool> isPlaying_{false};
  std::atomic<bool> useManualAudio_{false};
  std::atomic<bool> isAudioEnabled_{false};
  std::atomic<bool> isInterrupted_{false};
  std::recursive_mutex configurationLock_;
  std::atomic<int> lockCount_{0};
  mutable std::mutex stateMutex_;  // activation state
  bool isActive_ = false;
  int activationCount_ = 0;
  uint32_t recordSample_ = 0;
  uint32_t recordChannel_ = 0;
  MCloudRTCAudioFrameHooks frameHooks_;
  std::vector<std::weak_ptr<MCloudRTCAudioSessionDelegate>> delegates_;
  mutable std::mutex mutex_;
  std::weak_ptr<MCloudRTCAudioSessionExternalAudioDeleagte> externalAudioDelegate_;
  std::weak_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte> externalAudioProcessDelegate_;
};
