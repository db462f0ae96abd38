#pragma once

#include <memory>

#include "sdk/recorder/MRTCMediaRecorderInfo.h"

class MRTCMediaRecorder;
class RTCVideoBufferInput;

// The application's view of the recorder. Both optional; called on the thread that caused the
// event (the application's, the capture or audio thread, the main thread for information, the
// writer's thread at the end of a finish).
class MRTCMediaRecorderDelegate {
 public:
  virtual ~MRTCMediaRecorderDelegate() = default;
  virtual void mrtcMediaRecorder(MRTCMediaRecorder& recorder, int state, int error) {}
  virtual void mrtcMediaRecorder(MRTCMediaRecorder& recorder, const MRTCMediaRecorderInfo& info) {}
};

// The room facade: told which input must receive the local frames.
class MRTCMediaRecorderPrivateDelegate : public MRTCMediaRecorderDelegate {
 public:
  virtual void mrtcMediaRecorder(MRTCMediaRecorder& recorder,
                                 std::shared_ptr<RTCVideoBufferInput> videoRecorderReady) {}
  using MRTCMediaRecorderDelegate::mrtcMediaRecorder;
};

// The media device: exports the captured audio (mixed with the remote audio) while recording.
class MRTCMediaRecorderAudioSessionDelegate {
 public:
  virtual ~MRTCMediaRecorderAudioSessionDelegate() = default;
  virtual void enableExportAudioRecord(bool enable, bool mixRemote) = 0;
};
