/*
 * Flattens a snapshot of send or receive statistics into a map from legacy report names to text.
 * Both functions are plain conversions with no shared state: integers go through std::to_string,
 * energies and durations through Num. The map is returned by value, so a caller can add or
 * overwrite keys before reporting it.
 */
#include "engine/audio/audio_legacy_stats.h"

#include <cmath>
#include <cstdio>

namespace webrtc {
namespace {

// Keeps six significant digits and switches to an exponent for very small or large values:
// 0.0000123 becomes 1.23e-05, where six fixed decimals would leave 0.000012. The longest such text
// is far shorter than the buffer.
std::string Num(double v) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.6g", v);
  return text;
}

}  // namespace

std::map<std::string, std::string> LegacyAudioSenderValues(const AudioSendStreamStats& s) {
  return {
      {"ssrc", std::to_string(s.ssrc)},
      {"mediaType", "audio"},
      {"googCodecName", s.codec_name},
      {"packetsSent", std::to_string(s.packets_sent)},
      {"bytesSent", std::to_string(s.payload_bytes_sent)},
      {"audioInputLevel", std::to_string(s.audio_level)},
      {"totalAudioEnergy", Num(s.total_input_energy)},
      {"totalSamplesDuration", Num(s.total_input_duration)},
  };
}

std::map<std::string, std::string> LegacyAudioReceiverValues(const AudioReceiveStreamStats& s) {
  return {
      {"ssrc", std::to_string(s.remote_ssrc)},
      {"mediaType", "audio"},
      {"packetsReceived", std::to_string(s.packets_received)},
      {"packetsLost", std::to_string(s.packets_lost)},
      {"googJitterReceived", std::to_string(int(std::lround(s.jitter_ms)))},
      {"googJitterBufferMs", std::to_string(s.jitter_buffer_ms)},
      {"googCurrentDelayMs", std::to_string(s.jitter_buffer_ms)},
      {"googPreferredJitterBufferMs", std::to_string(s.jitter_buffer_preferred_ms)},
      {"audioOutputLevel", std::to_string(s.audio_level)},
      {"totalAudioEnergy", Num(s.total_output_energy)},
      {"totalSamplesDuration", Num(s.total_output_duration)},
      {"totalSamplesReceived", std::to_string(s.total_samples_received)},
      {"concealedSamples", std::to_string(s.concealed_samples)},
      {"concealmentEvents", std::to_string(s.concealment_events)},
  };
}

}  // namespace webrtc
