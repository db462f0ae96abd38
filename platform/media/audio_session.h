#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform::media {

// The process's audio session (the platform object the engine's shared session wraps): category,
// mode and options, activation, preferred and current sample rate and I/O buffer duration, the
// current route and the output-port override. Headless there is one built-in microphone and
// speaker unless a test changes the route. Thread-safe.
class AudioSession {
 public:
  enum CategoryOptions : uint32_t {
    kMixWithOthers = 0x1,
    kDuckOthers = 0x2,
    kAllowBluetooth = 0x4,
    kDefaultToSpeaker = 0x8,
    kAllowBluetoothA2DP = 0x20,
    kAllowAirPlay = 0x40,
  };
  enum SetActiveOptions : uint32_t { kNotifyOthersOnDeactivation = 0x1 };
  enum PortOverride : uint32_t { kPortOverrideNone = 0, kPortOverrideSpeaker = 0x73706b72 };  // "spkr"

  struct Port {
    std::string portType;  // "MicrophoneBuiltIn", "Speaker", "Receiver", "Headphones", ...
    std::string portName;
  };
  struct Route {
    std::vector<Port> inputs;
    std::vector<Port> outputs;
  };
  // Why the route changed, with the platform's numbers.
  enum RouteChangeReason : uint32_t {
    kRouteChangeReasonUnknown = 0,
    kRouteChangeReasonNewDeviceAvailable = 1,
    kRouteChangeReasonOldDeviceUnavailable = 2,
    kRouteChangeReasonCategoryChange = 3,
    kRouteChangeReasonOverride = 4,
    kRouteChangeReasonRouteConfigurationChange = 8,
  };
  // Called after a change, on the thread that made it, outside the session's lock.
  using RouteChangeListener = std::function<void(uint32_t reason, const Route& previousRoute)>;

  static AudioSession& sharedInstance();

  // Category and mode names are the platform's ("PlayAndRecord", "Playback", "VoiceChat",
  // "Default", ...). An unknown name is refused (false, error text set).
  bool setCategory(const std::string& category, const std::string& mode, uint32_t options,
                   std::string* error);
  std::string category() const;
  std::string mode() const;
  uint32_t categoryOptions() const;

  bool setActive(bool active, uint32_t options, std::string* error);
  bool isActive() const;

  bool setPreferredSampleRate(double rate, std::string* error);
  double preferredSampleRate() const;
  // The hardware rate: the preferred one once active (8000..48000 Hz), else 48000.
  double sampleRate() const;
  bool setPreferredIOBufferDuration(double seconds, std::string* error);
  double preferredIOBufferDuration() const;
  double IOBufferDuration() const;
  bool setPreferredInputNumberOfChannels(int channels, std::string* error);
  bool setPreferredOutputNumberOfChannels(int channels, std::string* error);
  int inputNumberOfChannels() const;
  int outputNumberOfChannels() const;

  bool inputAvailable() const;
  Route currentRoute() const;
  bool overrideOutputAudioPort(PortOverride port, std::string* error);
  float outputVolume() const;

  // One listener (the engine's shared session); empty stops the reports.
  void setRouteChangeListener(RouteChangeListener listener);
  // The audio device layer found another route (a device came or went).
  void changeRoute(Route route, uint32_t reason);

  // Test hooks.
  void setRouteForTesting(Route route);  // without a report
  void setHardwareSampleRateForTesting(double rate);  // 0: follow the preferred rate
  void resetForTesting();

 private:
  AudioSession();
  void ResetLocked();
  Route CurrentRouteLocked() const;
  void ReportRouteChange(uint32_t reason, const Route& previous);

  mutable std::mutex mutex_;
  std::string category_;
  std::string mode_;
  uint32_t options_ = 0;
  bool active_ = false;
  double preferred_rate_ = 0;
  double forced_rate_ = 0;
  double preferred_duration_ = 0;
  int input_channels_ = 1;
  int output_channels_ = 1;
  PortOverride override_ = kPortOverrideNone;
  Route route_;
  std::mutex listener_mutex_;
  RouteChangeListener listener_;
};

}  // namespace platform::media
