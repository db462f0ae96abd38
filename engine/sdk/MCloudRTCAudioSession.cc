/*
 * Runs the process-wide audio session: it counts activations, applies audio settings to the
 * platform session and turns session events into delegate calls. Configuration calls check
 * isLocked(), so callers bracket them with lockForConfiguration() and unlockForConfiguration().
 * Two plain mutexes split the state: mutex_ covers the delegate list and the external suppliers,
 * stateMutex_ the activation state and record format. Events leave through forEachDelegate(),
 * which works on a snapshot so that no delegate runs under mutex_. While an external audio
 * supplier is alive, configuring and unconfiguring succeed at once and leave the platform session
 * alone.
 */
#include "engine/sdk/MCloudRTCAudioSession.h"

#include <cstdio>

#include "engine/sdk/MCloudRTCAudioSessionConfiguration.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"
#include "platform/media/audio_session.h"

MCloudRTCAudioSession& MCloudRTCAudioSession::sharedInstance() {
  static MCloudRTCAudioSession* session = new MCloudRTCAudioSession();
  return *session;
}

// The shared session lives for the process, so the listener never outlives it.
MCloudRTCAudioSession::MCloudRTCAudioSession() {
  using platform::media::AudioSession;
  AudioSession::sharedInstance().setRouteChangeListener(
      [this](uint32_t reason, const AudioSession::Route& previous) { notifyDidChangeRoute(reason, previous); });
}

// Only a weak reference is kept, so external audio mode ends by itself when the owner releases the
// supplier; an empty weak_ptr ends it at once.
void MCloudRTCAudioSession::setExternalAudioDelegate(
    std::weak_ptr<MCloudRTCAudioSessionExternalAudioDeleagte> d) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalAudioDelegate_ = std::move(d);
}

std::shared_ptr<MCloudRTCAudioSessionExternalAudioDeleagte>
MCloudRTCAudioSession::externalAudioDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return externalAudioDelegate_.lock();
}

void MCloudRTCAudioSession::setExternalAudioProcessDelegate(
    std::weak_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte> d) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalAudioProcessDelegate_ = std::move(d);
}

std::shared_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte>
MCloudRTCAudioSession::externalAudioProcessDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return externalAudioProcessDelegate_.lock();
}

namespace {

using platform::media::AudioSession;

void Log(MCloudRTCLoggingSeverity severity, const std::string& text) {
  MCloudRTCLogEx(severity, "(MCloudRTCAudioSession.cc) " + text);
}

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// An expired delegate is ignored, and one already registered is not added twice, so it gets each
// event once. Expired entries in the list cannot match d; they stay until the next
// removeDelegate().
void MCloudRTCAudioSession::addDelegate(std::weak_ptr<MCloudRTCAudioSessionDelegate> delegate) {
  auto d = delegate.lock();
  if (!d) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& w : delegates_) {
    if (w.lock() == d) return;
  }
  delegates_.push_back(std::move(delegate));
}

void MCloudRTCAudioSession::removeDelegate(const std::shared_ptr<MCloudRTCAudioSessionDelegate>& delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sweeps out expired entries together with the one asked for.
  std::erase_if(delegates_, [&](const auto& w) {
    auto d = w.lock();
    return !d || d == delegate;
  });
}

// Takes strong references under mutex_, so each delegate survives the round of calls even if its
// owner lets go meanwhile. One removed during a round can still receive that event.
std::vector<std::shared_ptr<MCloudRTCAudioSessionDelegate>> MCloudRTCAudioSession::delegates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<MCloudRTCAudioSessionDelegate>> out;
  for (const auto& w : delegates_) {
    if (auto d = w.lock()) out.push_back(std::move(d));
  }
  return out;
}

// mutex_ is free while f runs, so a delegate may add or remove delegates from inside its callback;
// the change counts from the next event.
void MCloudRTCAudioSession::forEachDelegate(const std::function<void(MCloudRTCAudioSessionDelegate&)>& f) {
  for (auto& d : delegates()) f(*d);
}

void MCloudRTCAudioSession::lockForConfiguration() {
  configurationLock_.lock();
  // Raised only once the mutex is held. Nested calls on one thread add up: a count of 2 needs two
  // unlocks before another thread can enter.
  ++lockCount_;
}

void MCloudRTCAudioSession::unlockForConfiguration() {
  if (lockCount_.load() <= 0) return;  // unbalanced unlock: ignored, never undefined
  // Lowered while the mutex is still held; after unlock() another thread could already be raising
  // it.
  --lockCount_;
  configurationLock_.unlock();
}

// Tells that some thread holds the lock, not that the calling thread does.
bool MCloudRTCAudioSession::isLocked() const { return lockCount_.load() > 0; }

// Counts activations so that several users can share the session. From 0, two activations give
// counts 1 and 2 with one platform call; of two deactivations that follow, the first only lowers
// the count to 1 and the second switches the platform off and reaches 0. Delegates hear the
// outcome of each call that passes the lock check, also when the platform was not touched.
bool MCloudRTCAudioSession::setActive(bool active, std::string* error) {
  if (!isLocked()) return SetError(error, "Must call lockForConfiguration before calling this method.");
  std::unique_lock<std::mutex> lock(stateMutex_);
  if (!active && activationCount_ == 0) Log(MCloudRTCLoggingSeverityWarning, "Attempting to deactivate without prior activation.");
  bool needs_change = (active && !isActive_) || (!active && isActive_ && activationCount_ == 1);
  bool ok = true;
  std::string failure;
  if (needs_change) {
    if (!isExternalSetActive_.load()) {
      ok = AudioSession::sharedInstance().setActive(
          active, active ? 0 : AudioSession::kNotifyOthersOnDeactivation, &failure);
    } else {
      // stateMutex_ is not recursive, so it is released while delegates run; one that calls
      // isActive() would otherwise deadlock. The new state is stored only after they return.
      lock.unlock();
      forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) {
        std::string slot;
        d.onSetActiveExternal(*this, active, &slot);
      });
      lock.lock();
    }
  }
  if (ok) {
    if (needs_change) isActive_ = active;
    if (active) ++activationCount_;
  } else {
    SetError(error, failure);
    Log(MCloudRTCLoggingSeverityError, "Failed to setActive:" + std::to_string(active) + ". Error: " + failure);
  }
  // A deactivation lowers the count even if the platform refused it, while an activation raises it
  // only on success.
  if (!active && activationCount_ > 0) --activationCount_;
  int count = activationCount_;
  bool interrupted_end = ok && active && isInterrupted_.load();
  lock.unlock();
  // A successful activation during an interruption also ends it; delegates get that event before
  // audioSessionDidSetActive().
  if (interrupted_end) notifyDidEndInterruptionWithShouldResumeSession(true);
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) {
    if (ok) {
      d.audioSessionDidSetActive(*this, active);
    } else {
      d.audioSessionFailedToSetActive(*this, active, failure);
    }
  });
  Log(MCloudRTCLoggingSeverityInfo, "Number of current activations: " + std::to_string(count));
  return ok;
}

bool MCloudRTCAudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return isActive_;
}

int MCloudRTCAudioSession::activationCount() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return activationCount_;
}

// Past the lock check, tries every setting even after one fails and returns false if any failed;
// error then holds the last failure, since each SetError() overwrites the one before. With an
// external audio supplier nothing is applied, and error is left as it was.
bool MCloudRTCAudioSession::setConfiguration(const MCloudRTCAudioSessionConfiguration& configuration,
                                             bool active, std::string* error) {
  if (enableExternalAudio()) return true;
  if (error) error->clear();
  if (!isLocked()) return SetError(error, "Must call lockForConfiguration before calling this method.");
  auto& platform = AudioSession::sharedInstance();
  std::string e;
  bool ok = true;
  uint32_t options = configuration.allowBluetooth ? AudioSession::kAllowBluetooth : 0;
  if (!platform.setCategory(configuration.category, configuration.mode, options, &e)) {
    ok = SetError(error, e);
  }
  if (!platform.setPreferredSampleRate(configuration.sampleRate, &e)) ok = SetError(error, e);
  if (!platform.setPreferredIOBufferDuration(configuration.ioBufferDuration, &e)) ok = SetError(error, e);
  if (!platform.setPreferredInputNumberOfChannels(configuration.inputNumberOfChannels, &e)) ok = SetError(error, e);
  if (!platform.setPreferredOutputNumberOfChannels(configuration.outputNumberOfChannels, &e)) ok = SetError(error, e);
  // Activation comes last so that the settings above are already requested. Success adds one to
  // the activation count, to be balanced by a later deactivation.
  if (active && !setActive(true, &e)) ok = SetError(error, e);
  return ok;
}

bool MCloudRTCAudioSession::beginWebRTCSession(std::string* error) {
  if (!isLocked()) return SetError(error, "Must call lockForConfiguration before calling this method.");
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidStartPlayOrRecord(*this); });
  return true;
}

bool MCloudRTCAudioSession::endWebRTCSession(std::string* error) {
  if (!isLocked()) return SetError(error, "Must call lockForConfiguration before calling this method.");
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidStopPlayOrRecord(*this); });
  return true;
}

// Applies the shared configuration, activates the session and sets the record format. A setting
// that failed is logged and put in error, yet the steps go on and the result can still be true; a
// missing lock or input path gives false.
bool MCloudRTCAudioSession::configureWebRTCSession(std::string* error) {
  if (enableExternalAudio()) return true;
  if (error) error->clear();
  if (!isLocked()) return SetError(error, "Must call lockForConfiguration before calling this method.");
  Log(MCloudRTCLoggingSeverityInfo, "Configuring audio session for WebRTC.");
  auto configuration = MCloudRTCAudioSessionConfiguration::webRTCConfiguration();
  std::string e;
  if (!setConfiguration(configuration, true, &e)) {
    Log(MCloudRTCLoggingSeverityError, "Failed to set WebRTC audio configuration: " + e);
    SetError(error, e);
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Taken from the requested values, not the platform's: with the defaults recordFormat()
    // reports 48000 and 1 channel even if the platform runs at another rate.
    recordSample_ = uint32_t(configuration.sampleRate);
    recordChannel_ = uint32_t(configuration.inputNumberOfChannels);
  }
  if (!inputAvailable()) {
    Log(MCloudRTCLoggingSeverityError, "No audio input path is available!");
    // Deactivates before leaving; error is not passed on because the next line sets the text the
    // caller gets.
    unconfigureWebRTCSession(nullptr);
    return SetError(error, "No input path.");
  }
  double current = sampleRate();
  // For example, with 44100 current against 48000 wanted, the platform is asked to prefer 44100,
  // the rate it already runs at.
  if (current != configuration.sampleRate) {
    char text[128];
    std::snprintf(text, sizeof(text), "Current sample rate (%.2f) is not the preferred rate (%.2f)",
                  current, configuration.sampleRate);
    Log(MCloudRTCLoggingSeverityWarning, text);
    if (!AudioSession::sharedInstance().setPreferredSampleRate(current, &e)) {
      Log(MCloudRTCLoggingSeverityError, "Failed to set preferred sample rate: " + e);
      SetError(error, e);
    }
  }
  return true;
}

// Takes back one activation; if others remain, setActive() only lowers the count and the platform
// stays active. The external audio shortcut mirrors the one in configureWebRTCSession(), which
// activates nothing in that case.
bool MCloudRTCAudioSession::unconfigureWebRTCSession(std::string* error) {
  if (enableExternalAudio()) return true;
  if (error) error->clear();
  if (!isLocked()) return SetError(error, "Must call lockForConfiguration before calling this method.");
  Log(MCloudRTCLoggingSeverityInfo, "Unconfiguring audio session for WebRTC.");
  return setActive(false, error);
}

// Delegates are told only when the combined answer changes. Turning manual audio on while audio is
// disabled flips canPlayOrRecord() from true to false; with audio enabled it stays true and
// nothing is sent.
void MCloudRTCAudioSession::setUseManualAudio(bool value) {
  bool before = canPlayOrRecord();
  useManualAudio_.store(value);
  bool after = canPlayOrRecord();
  if (before != after) {
    forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidChangeCanPlayOrRecord(*this, after); });
  }
}

void MCloudRTCAudioSession::setIsAudioEnabled(bool value) {
  bool before = canPlayOrRecord();
  isAudioEnabled_.store(value);
  bool after = canPlayOrRecord();
  if (before != after) {
    forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidChangeCanPlayOrRecord(*this, after); });
  }
}

bool MCloudRTCAudioSession::canPlayOrRecord() const { return !useManualAudio_.load() || isAudioEnabled_.load(); }

double MCloudRTCAudioSession::sampleRate() const { return AudioSession::sharedInstance().sampleRate(); }
double MCloudRTCAudioSession::IOBufferDuration() const {
  return AudioSession::sharedInstance().IOBufferDuration();
}
bool MCloudRTCAudioSession::inputAvailable() const { return AudioSession::sharedInstance().inputAvailable(); }
int MCloudRTCAudioSession::outputNumberOfChannels() const {
  return AudioSession::sharedInstance().outputNumberOfChannels();
}

// Text longer than 255 characters is cut by snprintf. isActive() takes stateMutex_, so this must
// not be called with that mutex held.
std::string MCloudRTCAudioSession::description() const {
  auto& p = AudioSession::sharedInstance();
  char text[256];
  std::snprintf(text, sizeof(text),
                "MCloudRTCAudioSession: { category: %s mode: %s isActive: %d sampleRate: %.2f "
                "IOBufferDuration: %f outputNumberOfChannels: %d inputNumberOfChannels: %d }",
                p.category().c_str(), p.mode().c_str(), int(isActive()), p.sampleRate(),
                p.IOBufferDuration(), p.outputNumberOfChannels(), p.inputNumberOfChannels());
  return text;
}

void MCloudRTCAudioSession::notifyDidBeginInterruption() {
  // Set before the delegates run, so isInterrupted() already answers true inside their callbacks.
  isInterrupted_.store(true);
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidBeginInterruption(*this); });
}

void MCloudRTCAudioSession::notifyDidEndInterruptionWithShouldResumeSession(bool shouldResumeSession) {
  isInterrupted_.store(false);
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) {
    d.audioSessionDidEndInterruption(*this, shouldResumeSession);
  });
}

void MCloudRTCAudioSession::notifyDidChangeRoute() {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidChangeRoute(*this); });
}

// Calls the long delegate form, whose default passes on to the short one, so a delegate overriding
// just the short form hears both kinds of route event.
void MCloudRTCAudioSession::notifyDidChangeRoute(uint64_t reason, const AudioSession::Route& previousRoute) {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidChangeRoute(*this, reason, previousRoute); });
}

void MCloudRTCAudioSession::notifyDidDetectPlayoutGlitch(int64_t totalNumberOfGlitches) {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) {
    d.audioSessionDidDetectPlayoutGlitch(*this, totalNumberOfGlitches);
  });
}

void MCloudRTCAudioSession::resetRecording() { frameHooks_.resetRecording(); }

bool MCloudRTCAudioSession::resetAudioUnit() {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.audioSessionDidResetAudioUnit(*this); });
  return true;
}

void MCloudRTCAudioSession::didAudioPlayPauseStart() {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.didAudioPlayPauseStart(*this); });
}

void MCloudRTCAudioSession::didAudioPlayPauseStop() {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) { d.didAudioPlayPauseStop(*this); });
}

void MCloudRTCAudioSession::getRecordedData(const int16_t* data, uint32_t dataSize, uint32_t sampleRate,
                                            uint32_t numOfChannels, uint32_t bitDepth, uint64_t timeStamp) {
  frameHooks_.getRecordedData(*this, data, dataSize, sampleRate, numOfChannels, bitDepth, timeStamp);
}

void MCloudRTCAudioSession::getPlayoutData(const int16_t* data, uint32_t dataSize, uint32_t sampleRate,
                                           uint32_t numOfChannels, uint32_t bitDepth, uint64_t timeStamp) {
  frameHooks_.getPlayoutData(*this, data, dataSize, sampleRate, numOfChannels, bitDepth, timeStamp);
}

// Delegates share one buffer by reference, so one that needs the samples after its callback
// returns must copy them; a slow delegate delays the calling thread.
void MCloudRTCAudioSession::callbackAudioData(const std::vector<uint8_t>& data, int sampleRate, int numOfChannels,
                                              int bitDepth, uint64_t timeStamp, int audioType) {
  forEachDelegate([&](MCloudRTCAudioSessionDelegate& d) {
    d.audioSessionGetAudioData(*this, data, sampleRate, numOfChannels, bitDepth, timeStamp, audioType);
  });
}

void MCloudRTCAudioSession::recordFormat(uint32_t* sampleRate, uint32_t* channels) const {
  // Both values are read under one lock, so a rate is never paired with the channel count of
  // another configuration. Either pointer may be null.
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (sampleRate) *sampleRate = recordSample_;
  if (channels) *channels = recordChannel_;
}

std::shared_ptr<MCloudRTCExternalAudioProcessDeviceDelegate> MCloudRTCAudioSession::createExternalProcess() {
  auto d = externalAudioProcessDelegate();
  return d ? d->createExternalProcess() : nullptr;
}

std::shared_ptr<MCloudRTCExternalAudioRecordDeviceDelegate> MCloudRTCAudioSession::createExternalRecord(
    std::shared_ptr<MCloudRTCExternalAudioRecordClient> client) {
  auto d = externalAudioDelegate();
  return d ? d->createExternalRecord(std::move(client)) : nullptr;
}

std::shared_ptr<MCloudRTCExternalAudioPlayerDeviceDelegate> MCloudRTCAudioSession::createExternalPlayer(
    std::shared_ptr<MCloudRTCExternalAudioPlayerClient> client) {
  auto d = externalAudioDelegate();
  return d ? d->createExternalPlayer(std::move(client)) : nullptr;
}

// Clears state silently: no delegate is notified, the platform session is not switched and the
// configuration lock keeps its count. The two mutexes are taken in turn, never nested.
void MCloudRTCAudioSession::resetForTesting() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delegates_.clear();
    externalAudioDelegate_.reset();
    externalAudioProcessDelegate_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    isActive_ = false;
    activationCount_ = 0;
    recordSample_ = recordChannel_ = 0;
  }
  frameHooks_.resetRecording();
  audioFrameType_ = 0;
  isAudioSpeakerMute_ = disableAudioLocalCapture_ = isMicphoneMute_ = isExternalSetActive_ = false;
  isRecording_ = isPlaying_ = useManualAudio_ = isAudioEnabled_ = isInterrupted_ = false;
}
