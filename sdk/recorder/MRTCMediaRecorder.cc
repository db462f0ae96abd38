/*
 * Writes local or mixed video and PCM audio into one MPEG-4 file. A start prepares the optional
 * mix node, creates the writer and its inputs, then publishes them under mutex_; frames and audio
 * then pass a state check, checkDuration and a shift to a zero-based time before append.
 * stopRecord ends the session, and finishCompleted reports the result and clears the fields.
 * Delegates are called from copies taken under the lock, and writerSemaphore_ is shared by the
 * appends and the finish.
 */
#include "sdk/recorder/MRTCMediaRecorder.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/MirelRtcRoom/common/RTCTimerProxy.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/pipeline/MRTCVideoStreamMixNode.h"
#include "sdk/pipeline/MirelRtcVideoProcessManager.h"
#include "sdk/util/RTCLogging.h"

using platform::media::AssetWriter;
using platform::media::AssetWriterInput;
using platform::media::AssetWriterSample;
using platform::media::AudioStreamBasicDescription;
using platform::media::MediaTime;

namespace {

// Zero doubles as "no start time yet", and a time that is not numeric counts the same.
bool IsZero(const MediaTime& t) { return !t.IsNumeric() || t.value == 0; }

// Works in the finer of the two timescales: 5040/1000 minus 450000/90000 is 453600 - 450000 =
// 3600/90000, or 40 ms. A `b` that is not numeric leaves `a` unchanged.
MediaTime Subtract(const MediaTime& a, const MediaTime& b) {
  if (!b.IsNumeric()) return a;
  int32_t scale = std::max(a.timescale, b.timescale);
  return MediaTime::Make(a.ConvertScale(scale).value - b.ConvertScale(scale).value, scale);
}

MediaTime Zero() { return MediaTime::Make(0, 1000); }

}  // namespace

MRTCMediaRecorder::MRTCMediaRecorder()
    : startTime_(Zero()), lastSessionTime_(Zero()), lastVideoPTS_(Zero()), audioStartTime_(Zero()) {}

MRTCMediaRecorder::~MRTCMediaRecorder() {
  stopTimer();
  RTCLogInfo("[Recorder] dealloc");
}

void MRTCMediaRecorder::setMediaRecorderDelegate(std::weak_ptr<MRTCMediaRecorderDelegate> delegate) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  delegate_ = std::move(delegate);
}

void MRTCMediaRecorder::setPrivateDelegate(std::weak_ptr<MRTCMediaRecorderPrivateDelegate> delegate) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  privateDelegate_ = std::move(delegate);
}

void MRTCMediaRecorder::setMediaRecorderAudioSessionDelegate(
    std::weak_ptr<MRTCMediaRecorderAudioSessionDelegate> delegate) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  audioSessionDelegate_ = std::move(delegate);
}

void MRTCMediaRecorder::setExtFactory(std::shared_ptr<RTCExtensionFactory> factory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  extFactory_ = std::move(factory);
}

int MRTCMediaRecorder::state() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return recorderState_;
}

MRTCMediaRecordParam MRTCMediaRecorder::params() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return params_;
}

int MRTCMediaRecorder::assetWriterStatus() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // 0 stands for having no writer.
  return assetWriter_ ? int(assetWriter_->status()) : 0;
}

void MRTCMediaRecorder::mediaRecorderStateDidChanged(int state, int error) {
  std::shared_ptr<MRTCMediaRecorderDelegate> delegate;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int old = recorderState_;
    recorderState_ = state;
    // A repeated state is not reported, and its error code is dropped with it. After a stop at the
    // duration limit, the kStopped sent by finishCompleted therefore stays silent.
    if (old == state) return;
    delegate = delegate_.lock();
  }
  if (delegate) delegate->mrtcMediaRecorder(*this, state, error);
}

void MRTCMediaRecorder::setExportAudio(bool enable) {
  std::shared_ptr<MRTCMediaRecorderAudioSessionDelegate> delegate;
  bool mix;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    delegate = audioSessionDelegate_.lock();
    // Remote audio is asked for only when enabling, and only for types 3, 4 and 5.
    mix = enable && params_.isMediaTypeMixRemote();
  }
  if (delegate) delegate->enableExportAudioRecord(enable, mix);
}

// Failures after the mix node is set up must call disableVideoMix, since the node and the recorder
// hold each other. The writer and inputs stay local until writing has begun, so the frame
// callbacks do not see a half-built recording.
int MRTCMediaRecorder::startRecordWithParam(const MRTCMediaRecordParam& param) {
  // A second start leaves the running recording alone; it stays stoppable.
  if (assetWriterStatus() == int(AssetWriter::Status::kWriting)) return kAlreadyWriting;
  if (param.savePath.empty()) {
    mediaRecorderStateDidChanged(kIdle, kEmptyPath);
    return kEmptyPath;
  }
  if (param.recorderInfoUpdateInterval < 1000 || param.recorderInfoUpdateInterval > 10000) {
    mediaRecorderStateDidChanged(kIdle, kBadInfoInterval);
    return kBadInfoInterval;
  }
  std::error_code removeError;
  // An existing file at the path is deleted before the writer is made. An error here is kept and
  // ends the start below as kCannotCreateWriter.
  if (std::filesystem::exists(param.savePath, removeError)) std::filesystem::remove(param.savePath, removeError);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Stored before configureVideoNode, which reads its settings from params_.
    params_ = param;
  }
  int nodeResult = configureVideoNode();
  if (nodeResult != kSuccess) return nodeResult;

  // A track without its settings would be an unusable description: refused like a writer that
  // cannot be made.
  bool usable = (!param.hasAudioTrack() || param.audioParam) && (!param.hasVideoTrack() || param.videoParam);
  std::string error;
  std::shared_ptr<AssetWriter> writer;
  if (!removeError && usable) writer = AssetWriter::Create(param.savePath, AssetWriter::kFileTypeMPEG4, &error);
  if (!writer) {
    RTCLogError("[Recorder] cannot create the writer: %s",
                removeError ? removeError.message().c_str() : (usable ? error.c_str() : "missing track parameters"));
    disableVideoMix();
    mediaRecorderStateDidChanged(kIdle, kCannotCreateWriter);
    return kCannotCreateWriter;
  }
  std::shared_ptr<AssetWriterInput> audioInput, videoInput;
  if (param.hasAudioTrack()) {
    const auto& a = *param.audioParam;
    // The settings are in kbps and the writer gets them times 1024: 65 becomes 66560.
    audioInput = AssetWriterInput::CreateAudio({a.numberOfChannel, a.sampleRate, a.audioBitrate * 1024});
    audioInput->set_expects_media_data_in_real_time(true);
    if (writer->canAddInput(audioInput)) {
      writer->addInput(audioInput);
    } else {
      // A refused input is dropped and the recording goes on without that track; the null input
      // makes onAudioFrame return early. Video below works the same way.
      audioInput.reset();
    }
  }
  if (param.hasVideoTrack()) {
    const auto& v = *param.videoParam;
    videoInput = AssetWriterInput::CreateVideo({v.videoWidth, v.videoHeight, v.videoBitrate * 1024, v.videoFps});
    videoInput->set_expects_media_data_in_real_time(true);
    if (writer->canAddInput(videoInput)) {
      writer->addInput(videoInput);
    } else {
      videoInput.reset();
    }
  }
  const MRTCVideoRecordParam v = param.videoParam ? *param.videoParam : MRTCVideoRecordParam{};
  RTCLogInfo("[Recorder] start record [type:%d][%d\xC3\x97%d][%dfps][%dkbps][path: %s]", param.type, v.videoWidth,
             v.videoHeight, v.videoFps, v.videoBitrate, param.savePath.c_str());
  if (!writer->startWriting()) {
    RTCLogError("[Recorder] startWriting error %s", writer->error().c_str());
    writer->cancelWriting();
    disableVideoMix();
    mediaRecorderStateDidChanged(kIdle, kCannotStartWriting);
    return kCannotStartWriting;
  }
  // The session starts at zero because both tracks shift their timestamps to begin at zero.
  writer->startSessionAtSourceTime(Zero());
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    assetWriter_ = writer;
    audioAssertWriterInput_ = audioInput;
    videoAssertWriterInput_ = videoInput;
    // Zero times make the first sample of each track define that track's start.
    startTime_ = lastSessionTime_ = lastVideoPTS_ = audioStartTime_ = Zero();
    finishing_ = false;
  }
  startTimer();
  // Samples are ignored until the state is kRecording, so audio export is switched on after this.
  mediaRecorderStateDidChanged(kRecording, kSuccess);
  setExportAudio(true);
  return kSuccess;
}

// kSuccess means that finishing has begun; the final result arrives later through finishCompleted.
// Mixing and the timer are stopped even when no recording is running.
int MRTCMediaRecorder::stopRecord() {
  RTCLogInfo("[Recorder] stop record");
  disableVideoMix();
  stopTimer();
  std::shared_ptr<AssetWriter> writer;
  std::shared_ptr<AssetWriterInput> audioInput, videoInput;
  MediaTime end;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    writer = assetWriter_;
    // finishing_ lets one caller through: a second stop during the finish gets kNotWriting.
    if (!writer || writer->status() != AssetWriter::Status::kWriting || finishing_) writer.reset();
    end = lastSessionTime_;
    audioInput = audioAssertWriterInput_;
    videoInput = videoAssertWriterInput_;
    if (writer) finishing_ = true;
  }
  if (!writer) {
    mediaRecorderStateDidChanged(kIdle, kNotWriting);
    return kNotWriting;
  }
  // lastSessionTime_ is still zero when only the first sample of a track has arrived, so such a
  // recording also counts as empty.
  if (end.Seconds() <= 0) {
    // Nothing was recorded: the empty file goes away so that a later start is possible.
    writer->cancelWriting();
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      assetWriter_.reset();
      audioAssertWriterInput_.reset();
      videoAssertWriterInput_.reset();
      startTime_ = lastSessionTime_ = lastVideoPTS_ = audioStartTime_ = Zero();
      finishing_ = false;
    }
    setExportAudio(false);
    mediaRecorderStateDidChanged(kStopped, kNoMediaOrFinishFailed);
    return kNoMediaOrFinishFailed;
  }
  // Waits for a running append before the inputs are closed, but for five seconds at most; the
  // finish goes ahead either way.
  bool taken = writerSemaphore_.try_acquire_for(std::chrono::seconds(5));
  if (audioInput) audioInput->markAsFinished();
  if (videoInput) videoInput->markAsFinished();
  writer->endSessionAtSourceTime(end);
  // The callback holds the recorder weakly and the writer strongly, so finishing does not depend
  // on the recorder staying alive.
  std::weak_ptr<MRTCMediaRecorder> weak = weak_from_this();
  writer->finishWriting([weak, writer, taken] {
    auto self = weak.lock();
    if (self) self->finishCompleted(writer);
    // Released only if it was acquired; after a timeout an extra release would raise the count.
    if (self && taken) self->writerSemaphore_.release();
  });
  return kSuccess;
}

void MRTCMediaRecorder::finishCompleted(const std::shared_ptr<AssetWriter>& writer) {
  // Sent before the times are reset below, so that the last report carries the full duration.
  updateInformation();
  setExportAudio(false);
  int error = kSuccess;
  if (writer->status() != AssetWriter::Status::kCompleted) {
    RTCLogError("[Recorder] finished handle error %s", writer->error().c_str());
    error = kNoMediaOrFinishFailed;
  }
  mediaRecorderStateDidChanged(kStopped, error);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The delegate may have started a new recording from the callback above. Its writer and times
  // must not be cleared here.
  if (assetWriter_ == writer) {
    assetWriter_.reset();
    audioAssertWriterInput_.reset();
    videoAssertWriterInput_.reset();
    startTime_ = lastSessionTime_ = lastVideoPTS_ = audioStartTime_ = Zero();
  }
  finishing_ = false;
}

// Returns whether the current sample may be written. It must be called without mutex_ held,
// because it can stop the recording and call delegates.
bool MRTCMediaRecorder::checkDuration() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Whole seconds of the last accepted sample are compared: with a limit of 2500 ms, 2.9 s
    // counts as 2000 and goes on, and 3.0 s counts as 3000 and stops.
    int64_t wholeSeconds = int64_t(std::floor(lastSessionTime_.Seconds()));
    if (wholeSeconds * 1000 < params_.maxDurationMs) return true;
    // Once the state has left kRecording, a late sample of the other track is refused without a
    // second stop.
    if (recorderState_ != kRecording) return false;
  }
  // The first sample past the limit stops the recording (reported before the finish, so the
  // delegate hears the reason).
  mediaRecorderStateDidChanged(kStopped, kMaxDurationReached);
  stopRecord();
  return false;
}

void MRTCMediaRecorder::append(const std::shared_ptr<AssetWriterInput>& input, const AssetWriterSample& sample) {
  // A sample that the input cannot take now is dropped rather than waited for, and
  // lastSessionTime_ stays unchanged.
  if (!input->isReadyForMoreMediaData()) return;
  writerSemaphore_.acquire();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Both tracks write this one value, which serves as the session's end, the duration check and
    // the progress report.
    lastSessionTime_ = sample.presentation_time;
  }
  input->appendSampleBuffer(sample);
  writerSemaphore_.release();
}

void MRTCMediaRecorder::inputVideoFrame(const std::shared_ptr<RtcVideoFrame>& frame, RTCVideoBufferOutput*) {
  std::shared_ptr<AssetWriterInput> input;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The same conditions guard audio, apart from enableVideo_, which concerns the camera only.
    if (!enableVideo_ || recorderState_ != kRecording || !assetWriter_ || !videoAssertWriterInput_ || finishing_ ||
        assetWriter_->status() != AssetWriter::Status::kWriting) {
      return;
    }
    input = videoAssertWriterInput_;
  }
  if (!checkDuration()) return;
  if (!frame || !frame->pixelBuffer()) return;
  MediaTime pts;
  MediaTime duration;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    MediaTime time = frame->time();
    // The first frame sets the origin: frames at 5000 and 5040 ms get 0 and 40 ms. A first time of
    // zero, or one that is not numeric, leaves the origin unset, so the next frame is taken as the
    // first.
    if (IsZero(startTime_)) {
      startTime_ = time;
      pts = MediaTime::Make(0, time.IsNumeric() ? time.timescale : 1000);
    } else if (startTime_.value < 0) {
      return;
    } else {
      pts = Subtract(time, startTime_);
    }
    // The duration is the distance from the previous frame, so it is 0 for the first and 40 ms for
    // the second in that example.
    duration = Subtract(pts, lastVideoPTS_);
    lastVideoPTS_ = pts;
  }
  append(input, AssetWriterSample::Video(frame->pixelBuffer(), pts, duration));
}

void MRTCMediaRecorder::onAudioFrame(const std::vector<uint8_t>& data, int sampleRate, int numOfChannels,
                                     int bitDepth, uint64_t timeStamp, uint32_t) {
  std::shared_ptr<AssetWriterInput> input;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!assetWriter_ || !audioAssertWriterInput_ || finishing_ ||
        assetWriter_->status() != AssetWriter::Status::kWriting || recorderState_ != kRecording) {
      return;
    }
    input = audioAssertWriterInput_;
  }
  if (!checkDuration()) return;
  // Describes the incoming PCM, not the encoder settings. bitDepth is used as bytes per sample: 2
  // channels with a value of 2 give 4 bytes per frame and 16 bits per channel.
  AudioStreamBasicDescription format;
  format.mSampleRate = sampleRate;
  format.mFormatID = platform::media::kAudioFormatLinearPCM;
  format.mFormatFlags = platform::media::kAudioFormatFlagIsSignedInteger | platform::media::kAudioFormatFlagIsPacked;
  format.mBytesPerPacket = format.mBytesPerFrame = uint32_t(std::max(0, numOfChannels * bitDepth));
  format.mFramesPerPacket = 1;
  format.mChannelsPerFrame = uint32_t(std::max(0, numOfChannels));
  format.mBitsPerChannel = uint32_t(std::max(0, 8 * bitDepth));
  MediaTime pts;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The timestamp is in milliseconds. Audio has an origin of its own, so its first sample also
    // lands at zero, whatever clock the video frames use.
    MediaTime time = MediaTime::Make(int64_t(timeStamp), 1000);
    if (IsZero(audioStartTime_)) {
      audioStartTime_ = time;
      pts = MediaTime::Make(0, 1000);
    } else if (audioStartTime_.value < 0) {
      return;
    } else {
      pts = Subtract(time, audioStartTime_);
    }
  }
  append(input, AssetWriterSample::Audio(format, data.data(), data.size(), pts));
}

void MRTCMediaRecorder::setLocalUserId(int64_t userId) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  localUserId_ = userId;
  // Passed on to a running mix as well; the stored id serves the next configureVideoNode.
  if (videoMixNode_) videoMixNode_->setMainUserId(userId);
}

void MRTCMediaRecorder::muteCameraSource(bool mute) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Ignored while a mix node exists, because the recorder then receives composed pictures, and
  // enableVideo_ would block those of the remote users too.
  if (videoMixNode_) return;
  enableVideo_ = !mute;
}

// Where local frames should be sent: to the mix node in a mixing recording, otherwise straight to
// the recorder. The recorder must be owned by a shared_ptr.
std::shared_ptr<RTCVideoBufferInput> MRTCMediaRecorder::videoRecorder() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (videoMixNode_ && params_.isMediaTypeMixRemote()) return videoMixNode_;
  return shared_from_this();
}

std::shared_ptr<MRTCVideoStreamMixNode> MRTCMediaRecorder::videoMixNode() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return videoMixNode_;
}

void MRTCMediaRecorder::destroy() {
  if (assetWriterStatus() == int(AssetWriter::Status::kWriting)) {
    // stopRecord already switches off mixing and the timer, so the steps below are for the case
    // without a running writer.
    stopRecord();
    return;
  }
  disableVideoMix();
  stopTimer();
}

void MRTCMediaRecorder::startTimer() {
  stopTimer();
  double interval;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    interval = double(params_.recorderInfoUpdateInterval) / 1000.0;
  }
  // The timer's callback holds the recorder weakly, so a repeating timer does not keep it alive.
  std::weak_ptr<MRTCMediaRecorder> weak = weak_from_this();
  auto timer = RTCTimerProxy::initWithInterval(interval, true, [weak] {
    if (auto self = weak.lock()) self->updateInformation();
  });
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  timer_ = timer;
}

void MRTCMediaRecorder::stopTimer() {
  std::shared_ptr<RTCTimerProxy> timer;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Taken out under the lock and invalidated outside it, so an updateInformation in progress can
    // still get mutex_. A second call finds no timer.
    timer.swap(timer_);
  }
  if (timer) timer->invalidate();
}

void MRTCMediaRecorder::updateInformation() {
  MRTCMediaRecorderInfo info;
  std::shared_ptr<MRTCMediaRecorderDelegate> delegate;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    double seconds = lastSessionTime_.Seconds();
    int audio = params_.audioParam ? params_.audioParam->audioBitrate : 0;
    int video = params_.videoParam ? params_.videoParam->videoBitrate : 0;
    double bitrate = 0;
    switch (params_.type) {
      case 0:
      case 3: bitrate = audio; break;
      case 1:
      case 4: bitrate = video; break;
      case 2:
      case 5: bitrate = audio + video; break;
      default: break;
    }
    info.recorderFileName = params_.savePath;
    info.durationMs = int64_t(seconds * 1000);
    // An estimate from the configured bitrates, not the size on disk. Kilobits become kilobytes:
    // 10 s of type 2 at 65 + 800 kbps gives 10 * 865 * 0.125 = 1081.25.
    info.fileSize = float(seconds * bitrate * 0.125);
    delegate = delegate_.lock();
  }
  if (delegate) delegate->mrtcMediaRecorder(*this, info);
}

// Types 3, 4 and 5 all build a mix node, so each of them needs the video-process plug-in. Other
// types go straight to the private delegate.
int MRTCMediaRecorder::configureVideoNode() {
  MRTCMediaRecordParam param;
  int64_t localUserId;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    param = params_;
    localUserId = localUserId_;
  }
  if (param.isMediaTypeMixRemote()) {
    auto node = std::make_shared<MRTCVideoStreamMixNode>();
    node->setLayoutType(param.mixType);
    node->setMainUserId(localUserId);
    // From here the node holds the recorder strongly, so each way out must remove the target
    // again: the failure branch below or disableVideoMix.
    node->addOutputTarget(shared_from_this());
    if (!enableVideoMix(node)) {
      node->removeAllOutputTargets();
      return kNoVideoProcessPlugin;
    }
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      videoMixNode_ = node;
    }
    RTCLogInfo("[Recorder][Mix] video node configured.");
  }
  std::shared_ptr<MRTCMediaRecorderPrivateDelegate> delegate;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    delegate = privateDelegate_.lock();
  }
  // Comes after videoMixNode_ is set, because videoRecorder chooses between the node and the
  // recorder by that field.
  if (delegate) delegate->mrtcMediaRecorder(*this, videoRecorder());
  return kSuccess;
}

bool MRTCMediaRecorder::enableVideoMix(const std::shared_ptr<MRTCVideoStreamMixNode>& node) {
  std::shared_ptr<RTCExtensionFactory> factory;
  // Starts from the default video settings, which remain in use when videoParam is null.
  std::shared_ptr<MRTCVideoRecordParams> video = std::make_shared<MRTCVideoRecordParams>();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    factory = extFactory_;
    // The cast copies the settings through the base type, since the plug-in takes the derived one.
    if (params_.videoParam) static_cast<MRTCVideoRecordParam&>(*video) = *params_.videoParam;
  }
  // Only the instance the capture controller already built: none is made here.
  auto manager = factory ? factory->getInstance<MirelRtcVideoProcessManager>(kRtcExtVideoProcessManager) : nullptr;
  if (!manager) return false;
  MRTCVideoProcessConfig config;
  config.resolution.width = video->videoWidth;
  config.resolution.height = video->videoHeight;
  config.fps = video->videoFps;
  manager->setupWithConfig(config);
  manager->enableVideoStreamMix(true, video);
  // Connected last, so the node hands over frames only after the plug-in has its size, rate and
  // mix settings.
  node->setProcessManager(manager);
  return true;
}

void MRTCMediaRecorder::disableVideoMix() {
  std::shared_ptr<MRTCVideoStreamMixNode> node;
  std::shared_ptr<RTCExtensionFactory> factory;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The swap makes a repeated call harmless: the next one finds no node and leaves the plug-in
    // alone.
    node.swap(videoMixNode_);
    factory = extFactory_;
  }
  if (!node) return;
  auto manager = factory ? factory->getInstance<MirelRtcVideoProcessManager>(kRtcExtVideoProcessManager) : nullptr;
  if (manager) manager->enableVideoStreamMix(false, nullptr);
  node->removeAllOutputTargets();  // the node held the recorder
}
