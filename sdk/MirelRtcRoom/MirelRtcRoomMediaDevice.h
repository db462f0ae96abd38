#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/sdk/MCloudRTCAudioSession.h"
#include "engine/sdk/MCloudRTCAudioSessionDelegate.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/audio_session.h"
#include "sdk/MirelRtcRoom/MirelRtcApiAudioFrameDelegate.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApiAudioSessionDelegate.h"
#include "sdk/capture/MirelCameraController.h"
#include "sdk/capture/MirelVideoCapturer.h"
#include "sdk/recorder/MRTCMediaRecorderDelegate.h"

// What a call configures on the audio session.
struct MirelRtcAudioSessionCallConfiguration {
  std::string category;
  uint32_t categoryOptions = 0;
  std::string mode;
  int outputNumberOfChannels = 1;
  double sampleRate = 48000;
  bool operator==(const MirelRtcAudioSessionCallConfiguration&) const = default;
};

// The facade's holder of local media devices, made on first use and kept for the facade's life:
// the current camera (weakly: the capture controller owns it), the call's audio-session set-up,
// the engine audio session's events and PCM frames passed on to the application's delegates, the
// current output port, the audio device's failure notifications handed to the facade, and the
// recorder's switch of the PCM export.
// Engine events arrive on the engine's threads and are passed on there; configuration runs on the
// engine dispatcher's audio-session queue under the session's configuration lock.
class MirelRtcRoomMediaDevice : public MCloudRTCAudioSessionDelegate,
                                public MRTCMediaRecorderAudioSessionDelegate {
 public:
  using NotificationHandler = std::function<void(const platform::foundation::Notification&)>;
  using ConfigurationCompletion = std::function<void(MCloudRTCAudioSession& session, const std::optional<std::string>& error)>;

  // The 18 failure notifications: the audio device's (reported as 504) and the session
  // configuration's (505).
  static const std::vector<std::string>& audioDeviceFailureNotificationNames();
  static const std::vector<std::string>& audioConfigurationFailureNotificationNames();

  MirelRtcRoomMediaDevice() = default;
  ~MirelRtcRoomMediaDevice() override;

  void setCameraCapturer(const std::shared_ptr<MirelVideoCapturer>& capturer);
  std::shared_ptr<MirelVideoCapturer> cameraCapturer() const;
  void setCameraController(const std::shared_ptr<MirelCameraController>& controller);
  std::shared_ptr<MirelCameraController> cameraController() const;

  void setAudioSessionDelegate(std::weak_ptr<MirelRtcRoomApiAudioSessionDelegate> delegate);
  void setAudioRecordDelegate(std::weak_ptr<MirelRtcApiAudioFrameDelegate> delegate);
  std::shared_ptr<MirelRtcApiAudioFrameDelegate> apiAudioFrameDelegate() const;

  // Stores the handler and observes the 18 names (any sender). Once per facade.
  void configAudioSessionNotificationWithHandler(NotificationHandler handler);
  void audioSessionNotification(const platform::foundation::Notification& notification);

  // The call's configuration, queued on the audio-session queue; returns at once. The sample
  // rate is accepted and not used: calls run at 48 kHz. portOverride is 0 or 'spkr'.
  void configAudioSessionWithOverride(uint32_t portOverride, bool enableRecord, bool enableStereo, bool mixWithOthers,
                                      double sampleRate, ConfigurationCompletion completion);
  // The configuration those arguments give, applied onto `options` (the current category options).
  static MirelRtcAudioSessionCallConfiguration callConfiguration(uint32_t portOverride, bool enableRecord,
                                                                 bool enableStereo, bool mixWithOthers,
                                                                 uint32_t options);

  // The first output of the current route is the built-in speaker (false before the first route change).
  bool isSpeakerOn() const;
  std::optional<std::string> audioPortType() const;

  // Which PCM frames the engine exports: none (1004), captured mixed with playout (1003) or captured (1000).
  void enableExportAudioRecord(bool enable, bool mixRemote) override;

  static std::string audioSessionRouteDescFromRoute(const platform::media::AudioSession::Route& previous,
                                                    const platform::media::AudioSession::Route& current);
  static std::string audioSessionPortDescs(const std::vector<platform::media::AudioSession::Port>& ports);

  // MCloudRTCAudioSessionDelegate
  void audioSessionGetAudioData(MCloudRTCAudioSession& session, const std::vector<uint8_t>& data, int sampleRate,
                                int numOfChannels, int bitDepth, uint64_t timeStamp, int audioType) override;
  void audioSessionDidDetectPlayoutGlitch(MCloudRTCAudioSession& session, int64_t totalNumberOfGlitches) override;
  void audioSessionDidStartPlayOrRecord(MCloudRTCAudioSession& session) override;
  void audioSessionDidStopPlayOrRecord(MCloudRTCAudioSession& session) override;
  void audioSessionDidBeginInterruption(MCloudRTCAudioSession& session) override;
  void audioSessionDidEndInterruption(MCloudRTCAudioSession& session, bool shouldResumeSession) override;
  // The short form (no reason, no previous route): reason 0 and the route seen at the last change.
  void audioSessionDidChangeRoute(MCloudRTCAudioSession& session) override;
  void audioSessionDidChangeRoute(MCloudRTCAudioSession& session, uint64_t reason,
                                  const platform::media::AudioSession::Route& previousRoute) override;
  void audioSessionMediaServerTerminated(MCloudRTCAudioSession& session);
  void audioSessionMediaServerReset(MCloudRTCAudioSession& session);
  void audioSessionDidChangeOutputVolume(MCloudRTCAudioSession& session, float volume);

 private:
  std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> sessionDelegate() const;

  mutable std::mutex mutex_;
  std::weak_ptr<MirelCameraController> cameraController_;
  std::weak_ptr<MirelVideoCapturer> cameraCapturer_;
  std::optional<std::string> audioPortType_;
  std::optional<platform::media::AudioSession::Route> lastRoute_;
  std::weak_ptr<MirelRtcRoomApiAudioSessionDelegate> apiAudioSessionDelegate_;
  std::weak_ptr<MirelRtcApiAudioFrameDelegate> apiAudioFrameDelegate_;
  NotificationHandler audioSessionNotiHandler_;
  std::vector<platform::foundation::NotificationCenter::Token> observers_;
};
