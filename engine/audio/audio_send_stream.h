#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder_factory.h"
#include "engine/audio/audio_level.h"
#include "engine/audio/audio_resample.h"
#include "engine/modules/audio_coding/include/audio_frame.h"

namespace mrtc_apm {
class CaptureProcessor;
}

namespace webrtc {

struct AudioSendStreamStats {
  uint32_t ssrc = 0;
  uint64_t packets_sent = 0;
  uint64_t payload_bytes_sent = 0;
  int audio_level = 0;  // 0..32767
  double total_input_energy = 0;
  double total_input_duration = 0;
  std::string codec_name;
  // The newest packet's RTP time stamp, the time it left (rtc::TimeMillis) and its clock rate.
  uint32_t last_rtp_timestamp = 0;
  int64_t last_send_ms = -1;
  int rtp_clock_rate_hz = 48000;
  // The RTP time of the sample after the newest captured block, and when that block came: what
  // the sender reports map to the wall clock (a packet's own time stamp is its first sample's,
  // captured a packet's length before it leaves).
  uint32_t capture_end_rtp_timestamp = 0;
  int64_t capture_end_ms = -1;
};

// One outgoing audio stream: 10 ms captured blocks pass capture processing, are encoded and leave
// as RTP packets (with the RFC 6464 level when negotiated) through the transport callback.
// SendAudioData runs on the capture thread; the rest is thread-safe.
class AudioSendStream {
 public:
  struct Config {
    uint32_t ssrc = 0;
    int payload_type = 111;
    SdpAudioFormat format{"opus", 48000, 2};
    int audio_level_extension_id = 0;  // 0: not sent
    bool enable_audio_processing = true;
    // Which capture processing runs when it is enabled.
    bool echo_cancellation = true;
    bool noise_suppression = true;
    bool gain_control = true;
    bool high_pass_filter = true;
    std::function<void(std::vector<uint8_t> packet)> send_transport;
  };

  AudioSendStream(Config config, std::shared_ptr<AudioEncoderFactory> factory);
  ~AudioSendStream();
  bool ok() const { return encoder_ != nullptr; }

  // Any rate and channel count: the block is converted to the encoder's.
  void SendAudioData(const AudioFrame& frame);
  // The audio being played, for echo cancellation.
  void AnalyzeRender(const AudioFrame& frame);
  void SetMuted(bool muted);
  AudioSendStreamStats GetStats() const;

 private:
  const Config config_;
  std::unique_ptr<AudioEncoder> encoder_;
  std::unique_ptr<mrtc_apm::CaptureProcessor> apm_;
  std::mutex mutex_;  // encoder state
  bool muted_ = false;
  uint16_t sequence_number_;
  uint32_t rtp_timestamp_;
  std::vector<int16_t> converted_;
  BlockResampler resampler_;
  AudioLevel level_;
  mutable std::mutex stats_mutex_;
  AudioSendStreamStats stats_;
};

}  // namespace webrtc
