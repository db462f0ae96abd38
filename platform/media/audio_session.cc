/*
 * Keeps the process-wide audio settings in memory: category, mode, preferred formats, and the
 * input and output route. Setters check their arguments, then store them under mutex_; getters
 * derive the effective values from what is stored. Changes of category, override or route are
 * reported to one listener, which has a mutex of its own. The listener is called with neither
 * mutex held, so it may call back into the session.
 */
#include "platform/media/audio_session.h"

#include <algorithm>
#include <cmath>

namespace platform::media {
namespace {

// Lets a check report and return in one statement; callers may pass a null `error`.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

const char* const kCategories[] = {"Ambient", "SoloAmbient", "Playback", "Record", "PlayAndRecord",
                                   "MultiRoute"};
const char* const kModes[] = {"Default", "VoiceChat", "VideoChat", "GameChat", "VideoRecording",
                              "Measurement", "MoviePlayback", "SpokenAudio"};

// Compares by content and case, so "playback" is not a known category. The array reference lets
// the compiler deduce the length.
template <size_t N>
bool Known(const char* const (&names)[N], const std::string& name) {
  return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

}  // namespace

AudioSession& AudioSession::sharedInstance() {
  // Allocated once and never deleted, so code that runs during static destruction can still use
  // it. The language makes this first initialisation thread-safe.
  static auto* session = new AudioSession();
  return *session;
}

AudioSession::AudioSession() { ResetLocked(); }

// The caller holds mutex_, except in the constructor, where no other thread can know the object
// yet. The listener is left as it is.
void AudioSession::ResetLocked() {
  category_ = "SoloAmbient";
  mode_ = "Default";
  options_ = 0;
  active_ = false;
  preferred_rate_ = 0;
  forced_rate_ = 0;
  preferred_duration_ = 0;
  input_channels_ = 1;
  output_channels_ = 1;
  override_ = kPortOverrideNone;
  route_ = Route{{{"MicrophoneBuiltIn", "Built-In Microphone"}}, {{"Receiver", "Receiver"}}};
}

bool AudioSession::setCategory(const std::string& category, const std::string& mode,
                               uint32_t options, std::string* error) {
  if (!Known(kCategories, category)) return Fail(error, "unknown category");
  if (!Known(kModes, mode)) return Fail(error, "unknown mode");
  Route previous;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before the new options are stored, because kDefaultToSpeaker affects the route that is
    // computed.
    previous = CurrentRouteLocked();
    changed = category_ != category;
    category_ = category;
    mode_ = mode;
    options_ = options;
  }
  // Only a different category is reported; a new mode or new options alone are stored without a
  // call. The lock has been released by now.
  if (changed) ReportRouteChange(kRouteChangeReasonCategoryChange, previous);
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return category_;
}
std::string AudioSession::mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_;
}
uint32_t AudioSession::categoryOptions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

// Always succeeds. Among the values computed here, the active flag influences only sampleRate().
bool AudioSession::setActive(bool active, uint32_t, std::string*) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = active;
  return true;
}
bool AudioSession::isActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

bool AudioSession::setPreferredSampleRate(double rate, std::string* error) {
  // Written as !(rate >= 0) so that NaN is refused as well. Zero is accepted and means no
  // preference.
  if (!(rate >= 0) || rate > 192000) return Fail(error, "sample rate out of range");
  std::lock_guard<std::mutex> lock(mutex_);
  preferred_rate_ = rate;
  return true;
}
double AudioSession::preferredSampleRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return preferred_rate_;
}
// A forced rate wins over everything. Otherwise the preference counts only while the session is
// active and only within 8000..48000: a preferred 96000 is stored, yet 48000 is returned.
double AudioSession::sampleRate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (forced_rate_ > 0) return forced_rate_;
  if (active_ && preferred_rate_ >= 8000 && preferred_rate_ <= 48000) return preferred_rate_;
  return 48000;
}

bool AudioSession::setPreferredIOBufferDuration(double seconds, std::string* error) {
  // Refuses NaN like the sample rate check; zero restores the default duration.
  if (!(seconds >= 0) || seconds > 0.5) return Fail(error, "buffer duration out of range");
  std::lock_guard<std::mutex> lock(mutex_);
  preferred_duration_ = seconds;
  return true;
}
double AudioSession::preferredIOBufferDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return preferred_duration_;
}
double AudioSession::IOBufferDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The hardware grants durations of 5 to 93 ms; 10 ms (the engine's preference) unless asked.
  double d = preferred_duration_ > 0 ? preferred_duration_ : 0.01;
  // A preference of 0.002 s comes out as 0.005 and one of 0.2 s as 0.093, while
  // preferredIOBufferDuration() still returns the value that was asked for.
  return std::clamp(d, 0.005, 0.093);
}

bool AudioSession::setPreferredInputNumberOfChannels(int channels, std::string* error) {
  if (channels < 1 || channels > 2) return Fail(error, "channel count out of range");
  std::lock_guard<std::mutex> lock(mutex_);
  input_channels_ = channels;
  return true;
}
bool AudioSession::setPreferredOutputNumberOfChannels(int channels, std::string* error) {
  if (channels < 1 || channels > 2) return Fail(error, "channel count out of range");
  std::lock_guard<std::mutex> lock(mutex_);
  output_channels_ = channels;
  return true;
}
int AudioSession::inputNumberOfChannels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_channels_;
}
int AudioSession::outputNumberOfChannels() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_channels_;
}

bool AudioSession::inputAvailable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !route_.inputs.empty();
}

AudioSession::Route AudioSession::currentRoute() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CurrentRouteLocked();
}

// The caller holds mutex_. The speaker choice is applied to a copy, so route_ keeps its "Receiver"
// and shows it again once neither the override nor the option is set. Other outputs are not
// redirected.
AudioSession::Route AudioSession::CurrentRouteLocked() const {
  Route r = route_;
  if (override_ == kPortOverrideSpeaker || (options_ & kDefaultToSpeaker)) {
    for (auto& p : r.outputs) {
      if (p.portType == "Receiver") p = Port{"Speaker", "Speaker"};
    }
  }
  return r;
}

bool AudioSession::overrideOutputAudioPort(PortOverride port, std::string* error) {
  Route previous;
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock that stores the override, so the category cannot change in
    // between. Removing the override is allowed in every category.
    if (port == kPortOverrideSpeaker && category_ != "PlayAndRecord") {
      return Fail(error, "override needs the play-and-record category");
    }
    previous = CurrentRouteLocked();
    // Repeating the current override succeeds without a report.
    changed = override_ != port;
    override_ = port;
  }
  if (changed) ReportRouteChange(kRouteChangeReasonOverride, previous);
  return true;
}

void AudioSession::setRouteChangeListener(RouteChangeListener listener) {
  std::lock_guard<std::mutex> lock(listener_mutex_);
  listener_ = std::move(listener);
}

// Reports every call, even when the new route equals the old one. The listener gets the previous
// route and can ask currentRoute() for the new one.
void AudioSession::changeRoute(Route route, uint32_t reason) {
  Route previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = CurrentRouteLocked();
    route_ = std::move(route);
  }
  ReportRouteChange(reason, previous);
}

void AudioSession::ReportRouteChange(uint32_t reason, const Route& previous) {
  RouteChangeListener listener;
  {
    std::lock_guard<std::mutex> lock(listener_mutex_);
    // The call uses a copy, so the listener can be replaced meanwhile, even by itself. A replaced
    // listener may therefore still finish a call that had begun.
    listener = listener_;
  }
  if (listener) listener(reason, previous);
}

float AudioSession::outputVolume() const { return 1.0f; }

// Unlike changeRoute, this does not tell the listener.
void AudioSession::setRouteForTesting(Route route) {
  std::lock_guard<std::mutex> lock(mutex_);
  route_ = std::move(route);
}
// Zero or a negative rate ends the forcing, as sampleRate() only honours values above zero.
void AudioSession::setHardwareSampleRateForTesting(double rate) {
  std::lock_guard<std::mutex> lock(mutex_);
  forced_rate_ = rate;
}
void AudioSession::resetForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  ResetLocked();
}

}  // namespace platform::media
