#pragma once

#include <atomic>
#include <memory>
#include <mutex>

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

// The process-wide audio session. Its switches are read by the audio device on its own threads,
// so they are atomics; the delegates are weak and locked at each use.
class MCloudRTCAudioSession {
 public:
  static MCloudRTCAudioSession& sharedInstance();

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
  MCloudRTCAudioSession() = default;

  std::atomic<int> audioFrameType_{0};
  mutable std::mutex mutex_;
  std::weak_ptr<MCloudRTCAudioSessionExternalAudioDeleagte> externalAudioDelegate_;
  std::weak_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte> externalAudioProcessDelegate_;
};
