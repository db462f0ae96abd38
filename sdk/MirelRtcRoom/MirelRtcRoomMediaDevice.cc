/*
 * Applies a call's audio-session settings, tracks the current output port and passes engine audio
 * events on to the application's delegates. Configuration requests become one block on the
 * dispatcher's audio-session queue, which derives the settings with callConfiguration, gives them
 * to the engine and then sets the platform category again. Events take the other direction: an
 * engine callback turns a weak delegate into a strong one under mutex_, releases the lock and
 * calls the delegate on the same thread. Route changes also refresh the stored port, which answers
 * isSpeakerOn. Failure notifications reach a single handler through observers that live as long as
 * this object.
 */
#include "sdk/MirelRtcRoom/MirelRtcRoomMediaDevice.h"

#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/MCloudRTCDispatcher.h"
#include "sdk/util/RTCLogging.h"

namespace {

using platform::media::AudioSession;
// Compared as exact text with the portType of the route's first output, so it must match the
// platform's spelling and case.
constexpr const char* kBuiltInSpeakerPort = "Speaker";

}  // namespace

// The list is built on the first call and lives to the end of the process, so callers may keep its
// address, as the observer registration does.
const std::vector<std::string>& MirelRtcRoomMediaDevice::audioDeviceFailureNotificationNames() {
  static const std::vector<std::string> names{
      "MRTC_iOS_ADM_Property_EnableIO_Input_Error",       "MRTC_iOS_ADM_Property_AllocateBuffer_Output_Error",
      "MRTC_iOS_ADM_Property_SetInputCallback_Global_Error", "MRTC_iOS_ADM_Property_StreamFormat_Output_Error",
      "MRTC_iOS_ADM_Property_EnableIO_Output_Error",      "MRTC_iOS_ADM_Property_SetRenderCallback_Input_Error",
      "MRTC_iOS_ADM_Property_StreamFormat_Input_Error",   "MRTC_iOS_ADM_AudioUnitInitialize_Error",
      "MRTC_iOS_ADM_BYPASS_Error"};
  return names;
}

const std::vector<std::string>& MirelRtcRoomMediaDevice::audioConfigurationFailureNotificationNames() {
  static const std::vector<std::string> names{
      "MRTC_iOS_Configuration_checkLock_Error",           "MRTC_iOS_Configuration_category_Error",
      "MRTC_iOS_Configuration_mode_Error",                "MRTC_iOS_Configuration_category_options_Error",
      "MRTC_iOS_Configuration_sample_rate_Error",         "MRTC_iOS_Configuration_buffer_duration_Error",
      "MRTC_iOS_Configuration_setActive_Error",           "MRTC_iOS_Configuration_preferred_input_number_Error",
      "MRTC_iOS_Configuration_preferred_output_number_Error"};
  return names;
}

MirelRtcRoomMediaDevice::~MirelRtcRoomMediaDevice() {
  // The observers call into this object: they go with it.
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  // Those callbacks hold a bare pointer to this object, so a token left registered would call into
  // freed memory.
  for (auto token : observers_) center.removeObserver(token);
}

void MirelRtcRoomMediaDevice::setCameraCapturer(const std::shared_ptr<MirelVideoCapturer>& capturer) {
  std::lock_guard<std::mutex> lock(mutex_);
  cameraCapturer_ = capturer;
}

// Gives null once the capturer's owner has let go of it. The caller gets a strong pointer, so the
// capturer stays alive while it is being used.
std::shared_ptr<MirelVideoCapturer> MirelRtcRoomMediaDevice::cameraCapturer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cameraCapturer_.lock();
}

void MirelRtcRoomMediaDevice::setCameraController(const std::shared_ptr<MirelCameraController>& controller) {
  std::lock_guard<std::mutex> lock(mutex_);
  cameraController_ = controller;
}

std::shared_ptr<MirelCameraController> MirelRtcRoomMediaDevice::cameraController() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cameraController_.lock();
}

// Replaces the earlier delegate. An empty weak pointer ends the forwarding, because
// sessionDelegate then returns null and the callbacks skip the call.
void MirelRtcRoomMediaDevice::setAudioSessionDelegate(std::weak_ptr<MirelRtcRoomApiAudioSessionDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  apiAudioSessionDelegate_ = std::move(delegate);
}

void MirelRtcRoomMediaDevice::setAudioRecordDelegate(std::weak_ptr<MirelRtcApiAudioFrameDelegate> delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  apiAudioFrameDelegate_ = std::move(delegate);
}

std::shared_ptr<MirelRtcApiAudioFrameDelegate> MirelRtcRoomMediaDevice::apiAudioFrameDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return apiAudioFrameDelegate_.lock();
}

// The strong pointer keeps the delegate alive through one callback. The lock ends on return, so a
// delegate may call back into methods here that take mutex_, which is not recursive.
std::shared_ptr<MirelRtcRoomApiAudioSessionDelegate> MirelRtcRoomMediaDevice::sessionDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return apiAudioSessionDelegate_.lock();
}

// Works in three steps: swap handler and tokens under the lock, talk to the notification center
// without it, then store the new tokens under it. The center is called unlocked because a
// delivered notification enters audioSessionNotification, which takes mutex_ itself.
void MirelRtcRoomMediaDevice::configAudioSessionNotificationWithHandler(NotificationHandler handler) {
  std::vector<platform::foundation::NotificationCenter::Token> previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handler is in place before the observers are registered, so the first notification
    // already finds the new one.
    audioSessionNotiHandler_ = std::move(handler);
    previous.swap(observers_);
  }
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  for (auto token : previous) center.removeObserver(token);  // a second call does not double them
  std::vector<platform::foundation::NotificationCenter::Token> tokens;
  for (const auto* names : {&audioDeviceFailureNotificationNames(), &audioConfigurationFailureNotificationNames()}) {
    for (const auto& name : *names) {
      tokens.push_back(center.addObserverForName(name, nullptr, nullptr,
                                                 [this](const auto& n) { audioSessionNotification(n); }));
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  observers_ = std::move(tokens);
}

void MirelRtcRoomMediaDevice::audioSessionNotification(const platform::foundation::Notification& notification) {
  NotificationHandler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handler is copied and then called outside the lock, so it may use this object's locking
    // methods or install another handler.
    handler = audioSessionNotiHandler_;
  }
  if (handler) handler(notification);
}

// Pure calculation with no session access. Example: recording, mono, mixing, speaker override
// gives PlayAndRecord, VoiceChat, one channel, 48000 Hz and the options kAllowBluetooth,
// kMixWithOthers and kDefaultToSpeaker. The same call without recording gives Playback, drops the
// Bluetooth and speaker bits and keeps the other bits it was handed.
MirelRtcAudioSessionCallConfiguration MirelRtcRoomMediaDevice::callConfiguration(uint32_t portOverride, bool enableRecord,
                                                                                 bool enableStereo, bool mixWithOthers,
                                                                                 uint32_t options) {
  MirelRtcAudioSessionCallConfiguration c;
  c.category = enableRecord ? "PlayAndRecord" : "Playback";
  if (enableRecord) {
    // An assignment, not an OR: a recording session starts from this one Bluetooth option, and
    // whatever was in the passed options is dropped.
    options = enableStereo ? AudioSession::kAllowBluetoothA2DP : AudioSession::kAllowBluetooth;
  } else {
    // Playback keeps the session's other options and clears just the two Bluetooth bits.
    options &= ~(AudioSession::kAllowBluetoothA2DP | AudioSession::kAllowBluetooth);
  }
  c.mode = enableStereo ? "Default" : "VoiceChat";
  c.outputNumberOfChannels = enableStereo ? 2 : 1;
  c.sampleRate = 48000;
  if (mixWithOthers) options |= AudioSession::kMixWithOthers;
  // The speaker default only applies to a session that records.
  if (portOverride == AudioSession::kPortOverrideSpeaker && enableRecord) {
    options |= AudioSession::kDefaultToSpeaker;
  } else {
    // Needed for playback, where the options come from the current session and may still carry the
    // speaker bit of an earlier recording set-up.
    options &= ~AudioSession::kDefaultToSpeaker;
  }
  c.categoryOptions = options;
  return c;
}

void MirelRtcRoomMediaDevice::configAudioSessionWithOverride(uint32_t portOverride, bool enableRecord, bool enableStereo,
                                                             bool mixWithOthers, double, ConfigurationCompletion completion) {
  // The block copies its arguments and calls just a static method of this class, so it does not
  // capture this and may run after the object is gone.
  MCloudRTCDispatcher::dispatchAsyncOnType(MCloudRTCDispatcherTypeAudioSession, [=] {
    auto& session = MCloudRTCAudioSession::sharedInstance();
    // Held across both set-up steps and the completion, so no other holder of the configuration
    // lock can come between them.
    session.lockForConfiguration();
    auto& platformSession = AudioSession::sharedInstance();
    // The current options are read when the block runs, not when it was queued, so changes made by
    // earlier blocks are taken into account.
    const auto call = callConfiguration(portOverride, enableRecord, enableStereo, mixWithOthers,
                                        platformSession.categoryOptions());
    // The shared configuration is changed too, so that the engine's later set-ups agree.
    auto configuration = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
    configuration.category = call.category;
    configuration.mode = call.mode;
    // The engine's configuration has one Bluetooth flag for both variants. Which variant was
    // chosen survives only in call.categoryOptions, which the second set-up step uses.
    configuration.allowBluetooth = (call.categoryOptions & (AudioSession::kAllowBluetooth | AudioSession::kAllowBluetoothA2DP)) != 0;
    configuration.outputNumberOfChannels = call.outputNumberOfChannels;
    configuration.sampleRate = call.sampleRate;
    MCloudRTCAudioSessionConfiguration::setWebRTCConfiguration(configuration);

    std::string error;
    bool ok = session.setConfiguration(configuration, !session.isActive(), &error);
    // The engine's configuration has no room for every option: the category is set again with
    // all of them, unless an external device owns the audio.
    if (ok && !session.enableExternalAudio() &&
        !platformSession.setCategory(call.category, call.mode, call.categoryOptions, &error)) {
      ok = false;
    }
    // The completion tells success by the absence of a value, not by empty text. With external
    // audio enabled the second step is skipped, and that counts as success.
    std::optional<std::string> failure;
    if (!ok) {
      RTCLogError("[Audio] Error setting configuration: %s, %s", error.c_str(), error.c_str());
      failure = error;
    }
    // Runs on the audio-session queue with the configuration lock still held, so it can adjust the
    // session further before anyone else does. An empty completion is allowed.
    if (completion) completion(session, failure);
    session.unlockForConfiguration();
  });
}

// Also false when the last route had no outputs, since the port type is then unset.
bool MirelRtcRoomMediaDevice::isSpeakerOn() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audioPortType_ && *audioPortType_ == kBuiltInSpeakerPort;
}

std::optional<std::string> MirelRtcRoomMediaDevice::audioPortType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return audioPortType_;
}

// mixRemote counts only while enable is true. The type is set on the shared engine session, so it
// holds for every user of that session.
void MirelRtcRoomMediaDevice::enableExportAudioRecord(bool enable, bool mixRemote) {
  MCloudRTCAudioSession::sharedInstance().setAudioFrameType(!enable ? 1004 : (mixRemote ? 1003 : 1000));
}

// Ports are joined without a separator, so two ports read "[type = ...][type = ...]". The text
// goes to the log and, from the route change, to the application's delegate, so a change of format
// reaches both.
std::string MirelRtcRoomMediaDevice::audioSessionPortDescs(const std::vector<AudioSession::Port>& ports) {
  if (ports.empty()) return "[]";
  std::string text;
  for (const auto& port : ports) {
    text += "[type = " + port.portType + ", name = " + port.portName + ", source = (null)]";
  }
  return text;
}

std::string MirelRtcRoomMediaDevice::audioSessionRouteDescFromRoute(const AudioSession::Route& previous,
                                                                    const AudioSession::Route& current) {
  return "{ inputs: " + audioSessionPortDescs(previous.inputs) + " => " + audioSessionPortDescs(current.inputs) +
         " outputs: " + audioSessionPortDescs(previous.outputs) + " => " + audioSessionPortDescs(current.outputs) + " }";
}

// Runs on the engine's calling thread, so a slow delegate holds that thread up. Without a delegate
// the frame is dropped.
void MirelRtcRoomMediaDevice::audioSessionGetAudioData(MCloudRTCAudioSession&, const std::vector<uint8_t>& data,
                                                       int sampleRate, int numOfChannels, int bitDepth,
                                                       uint64_t timeStamp, int audioType) {
  if (auto delegate = apiAudioFrameDelegate()) {
    delegate->onAudioFrame(data, sampleRate, numOfChannels, bitDepth, timeStamp, static_cast<uint32_t>(audioType));
  }
}

// Only logged; the application's delegate does not hear of glitches.
void MirelRtcRoomMediaDevice::audioSessionDidDetectPlayoutGlitch(MCloudRTCAudioSession&, int64_t total) {
  RTCLogWarning("RTC Audio session detected glitch, total: %lld", static_cast<long long>(total));
}

// The delegate is told before audio is enabled here, and on a stop after it is disabled, so its
// own preparation and clean-up lie outside the enabled period.
void MirelRtcRoomMediaDevice::audioSessionDidStartPlayOrRecord(MCloudRTCAudioSession& session) {
  if (auto delegate = sessionDelegate()) delegate->onAudioSessionDidStartPlayOrRecord();
  session.setIsAudioEnabled(true);
}

void MirelRtcRoomMediaDevice::audioSessionDidStopPlayOrRecord(MCloudRTCAudioSession& session) {
  session.setIsAudioEnabled(false);
  if (auto delegate = sessionDelegate()) delegate->onAudioSessionDidStopPlayOrRecord();
}

void MirelRtcRoomMediaDevice::audioSessionDidBeginInterruption(MCloudRTCAudioSession&) {
  RTCLogInfo("RTC AudioSession begin to interruption @audioSessionDidBeginInterruption");
  if (auto delegate = sessionDelegate()) delegate->onAudioSessionDidBeginInterruption();
}

// The engine's resume hint is not passed on; the delegate learns only that the interruption ended.
void MirelRtcRoomMediaDevice::audioSessionDidEndInterruption(MCloudRTCAudioSession&, bool) {
  RTCLogInfo("RTC AudioSession end to interruption @audioSessionDidBeginInterruption");
  if (auto delegate = sessionDelegate()) delegate->onAudioSessionDidEndInterruption();
}

// Copies the remembered route and lets go of mutex_ before the long form, which locks it again and
// would otherwise deadlock. Before any change was seen, the previous route is empty and prints as
// "[]".
void MirelRtcRoomMediaDevice::audioSessionDidChangeRoute(MCloudRTCAudioSession& session) {
  AudioSession::Route previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastRoute_) previous = *lastRoute_;
  }
  audioSessionDidChangeRoute(session, 0, previous);
}

void MirelRtcRoomMediaDevice::audioSessionDidChangeRoute(MCloudRTCAudioSession& session, uint64_t reason,
                                                         const AudioSession::Route& previousRoute) {
  auto& platformSession = AudioSession::sharedInstance();
  // The new route comes from the platform session, not from the callback's arguments.
  const auto route = platformSession.currentRoute();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Port and route are stored before the delegate is called, so a delegate that asks isSpeakerOn
    // gets the new answer. A route without outputs clears the port rather than keeping the old
    // one.
    audioPortType_ = route.outputs.empty() ? std::optional<std::string>() : route.outputs.front().portType;
    lastRoute_ = route;
  }
  std::string extra;
  if (reason == 3) {  // category change
    extra = "CategoryChange to " + platformSession.category() + ", options: " +
            std::to_string(platformSession.categoryOptions()) + ", mode: " + platformSession.mode();
  }
  const std::string routeText = audioSessionRouteDescFromRoute(previousRoute, route);
  RTCLogInfo("[Audio] AVAudioSession: %p routeChanged: %s, reason: %llu %s", static_cast<void*>(&platformSession),
             routeText.c_str(), static_cast<unsigned long long>(reason), extra.c_str());
  // The delegate gets the reason and the previous outputs as text; the inputs and the new route
  // appear only in the log line.
  if (auto delegate = sessionDelegate()) {
    delegate->onAudioSessionDidChangeRouteWithReason(reason, audioSessionPortDescs(previousRoute.outputs));
  }
}

void MirelRtcRoomMediaDevice::audioSessionMediaServerTerminated(MCloudRTCAudioSession&) {
  RTCLogWarning("RTC AudioSession media server terminated @audioSessionMediaServerTerminated");
  if (auto delegate = sessionDelegate()) delegate->onAudioSessionMediaServerTerminated();
}

// Nothing is set up again here: the reset is logged and handed to the delegate.
void MirelRtcRoomMediaDevice::audioSessionMediaServerReset(MCloudRTCAudioSession&) {
  RTCLogWarning("RTC AudioSession media server reset @audioSessionMediaServerTerminated");
  if (auto delegate = sessionDelegate()) delegate->onAudioSessionMediaServerReset();
}

void MirelRtcRoomMediaDevice::audioSessionDidChangeOutputVolume(MCloudRTCAudioSession&, float volume) {
  if (auto delegate = sessionDelegate()) delegate->onAudioSessiondidChangeOutputVolume(volume);
}
