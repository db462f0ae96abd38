#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

#include "platform/media/asset_writer.h"
#include "platform/media/media_time.h"
#include "sdk/MirelRtcRoom/MirelRtcApiAudioFrameDelegate.h"
#include "sdk/pipeline/RTCVideoBufferInput.h"
#include "sdk/recorder/MRTCMediaRecordParam.h"
#include "sdk/recorder/MRTCMediaRecorderDelegate.h"

class RTCExtensionFactory;
class RTCTimerProxy;
class MRTCVideoStreamMixNode;
class MirelRtcVideoProcessManager;

// Records the local (and optionally the remote) audio and video into an MPEG-4 file: AAC audio,
// H.264 video. One per room facade, which creates it, routes the PCM frames to it and attaches
// its video input to the capture pipeline. Frames come on the capture thread, audio on the audio
// thread, start and stop on the application's thread; one binary semaphore serialises every
// append with the others and with the finish. Made with std::make_shared (it hands itself out as
// the video input and to the writer's completion).
class MRTCMediaRecorder : public RTCVideoBufferInput,
                          public MirelRtcApiAudioFrameDelegate,
                          public std::enable_shared_from_this<MRTCMediaRecorder> {
 public:
  // Results of start and stop, also the error of a state report.
  enum Code : int {
    kSuccess = 0,
    kAlreadyWriting = 1,
    kEmptyPath = 2,
    kNoVideoProcessPlugin = 3,
    kBadInfoInterval = 4,
    kCannotCreateWriter = 5,
    kCannotStartWriting = 6,
    kMaxDurationReached = 7,
    kNotWriting = 8,
    kNoMediaOrFinishFailed = 9,
  };
  enum State : int { kStopped = 0, kRecording = 1, kIdle = 2 };

  MRTCMediaRecorder();
  ~MRTCMediaRecorder() override;

  void setMediaRecorderDelegate(std::weak_ptr<MRTCMediaRecorderDelegate> delegate);
  void setPrivateDelegate(std::weak_ptr<MRTCMediaRecorderPrivateDelegate> delegate);
  void setMediaRecorderAudioSessionDelegate(std::weak_ptr<MRTCMediaRecorderAudioSessionDelegate> delegate);
  void setExtFactory(std::shared_ptr<RTCExtensionFactory> factory);

  int startRecordWithParam(const MRTCMediaRecordParam& param);
  int stopRecord();
  int state() const;

  void setLocalUserId(int64_t userId);
  int64_t localUserId() const { return localUserId_; }
  // Without a mix node: video frames are dropped while muted.
  void muteCameraSource(bool mute);
  // Where the local frames must go: the mix node of a mixing recording, else the recorder.
  std::shared_ptr<RTCVideoBufferInput> videoRecorder();
  std::shared_ptr<MRTCVideoStreamMixNode> videoMixNode() const;
  void destroy();

  // RTCVideoBufferInput: the local frames (or the composed mix).
  void inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput* fromOutput) override;
  // MirelRtcApiAudioFrameDelegate: the exported PCM.
  void onAudioFrame(const std::vector<uint8_t>& data, int sampleRate, int numOfChannels, int bitDepth,
                    uint64_t timeStamp, uint32_t type) override;

  // The writer's status (0 unknown, 1 writing, 2 completed, 3 failed, 4 cancelled; 0 without one).
  int assetWriterStatus() const;
  MRTCMediaRecordParam params() const;

 private:
  int configureVideoNode();
  bool enableVideoMix(const std::shared_ptr<MRTCVideoStreamMixNode>& node);
  void disableVideoMix();
  void startTimer();
  void stopTimer();
  void updateInformation();
  // False when the recording reached its longest duration (it is then stopped).
  bool checkDuration();
  void append(const std::shared_ptr<platform::media::AssetWriterInput>& input,
              const platform::media::AssetWriterSample& sample);
  void finishCompleted(const std::shared_ptr<platform::media::AssetWriter>& writer);
  void mediaRecorderStateDidChanged(int state, int error);
  void setExportAudio(bool enable);

  mutable std::recursive_mutex mutex_;  // the recorder's lock
  platform::media::MediaTime startTime_;
  platform::media::MediaTime lastSessionTime_;
  platform::media::MediaTime lastVideoPTS_;
  platform::media::MediaTime audioStartTime_;
  int recorderState_ = kIdle;
  bool enableVideo_ = true;
  bool finishing_ = false;  // a finish is under way: further stops answer 8
  std::weak_ptr<MRTCMediaRecorderDelegate> delegate_;
  std::weak_ptr<MRTCMediaRecorderPrivateDelegate> privateDelegate_;
  std::weak_ptr<MRTCMediaRecorderAudioSessionDelegate> audioSessionDelegate_;
  std::shared_ptr<platform::media::AssetWriter> assetWriter_;
  std::shared_ptr<platform::media::AssetWriterInput> audioAssertWriterInput_;
  std::shared_ptr<platform::media::AssetWriterInput> videoAssertWriterInput_;
  MRTCMediaRecordParam params_;
  int64_t localUserId_ = 0;
  std::shared_ptr<RTCTimerProxy> timer_;
  std::binary_semaphore writerSemaphore_{1};
  std::shared_ptr<RTCExtensionFactory> extFactory_;
  std::shared_ptr<MRTCVideoStreamMixNode> videoMixNode_;
};
