#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder_factory.h"
#include "engine/audio/audio_level.h"
#include "engine/audio/audio_resample.h"
#include "engine/media/engine/stream_synchronization.h"
#include "engine/modules/audio_coding/neteq/neteq_impl.h"
#include "engine/modules/audio_mixer/audio_mixer.h"
#include "engine/modules/rtp_rtcp/source/receive_statistics.h"

namespace webrtc {

struct AudioReceiveStreamStats {
  uint32_t remote_ssrc = 0;
  uint64_t packets_received = 0;
  int64_t packets_lost = 0;          // RFC 3550 cumulative: expected - received
  double jitter_ms = 0;              // RFC 3550 interarrival jitter
  int jitter_buffer_ms = 0;          // current NetEq buffer
  int jitter_buffer_preferred_ms = 0;
  int audio_level = 0;               // 0..32767 of the output
  double total_output_energy = 0;
  double total_output_duration = 0;
  uint64_t total_samples_received = 0;
  uint64_t concealed_samples = 0;
  uint64_t concealment_events = 0;
  uint64_t silent_concealed_samples = 0;  // concealment that had faded to silence
  std::optional<uint8_t> last_rfc6464_level;  // from the sender's header extension
};

// One incoming audio stream: RTP packets of its SSRC into a NetEq, 10 ms frames out to the mixer.
// DeliverRtp runs on the network side, GetAudioFrameWithInfo on the playout thread.
class AudioReceiveStream : public AudioMixer::Source {
 public:
  struct Config {
    uint32_t remote_ssrc = 0;
    std::map<int, SdpAudioFormat> decoder_map;
    int audio_level_extension_id = 0;
    // Measure round-trip time as a receiver ("WebRTC-Audio-ReceiverRTT"); carried for the RTCP side.
    bool receiver_rtt = false;
    // The jitter buffer's options, from the voice engine's audio options.
    size_t jitter_buffer_max_packets = 200;
    bool jitter_buffer_fast_accelerate = false;
    int jitter_buffer_min_delay_ms = 0;
    bool jitter_buffer_enable_rtx_handling = false;
  };

  AudioReceiveStream(Config config, std::shared_ptr<AudioDecoderFactory> factory);

  // False for a packet that does not parse or is not this stream's.
  bool DeliverRtp(std::span<const uint8_t> packet, int64_t arrival_time_ms);
  AudioMixer::Source::AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, AudioFrame* frame) override;
  uint32_t Ssrc() const override { return config_.remote_ssrc; }
  // Gain on the decoded audio: 0 silences it, 1 plays it as it is, up to 10 amplifies.
  void SetGain(float gain);
  float gain() const;
  void SetMuted(bool muted);
  AudioReceiveStreamStats GetStats() const;
  // The sender's reports (RFC 3550 6.4.1), for the LSR and DLSR of our receiver reports.
  void DeliverRtcp(std::span<const uint8_t> packet, int64_t now_ms);
  // A compound RTCP packet (RR with this stream's report block, then SDES with `cname`) from
  // `local_ssrc`; empty before the first packet. Each call starts a new loss interval.
  std::vector<uint8_t> CreateReceiverReport(uint32_t local_ssrc, const std::string& cname, int64_t now_ms);
  // The report block alone (for a sender report), or nullopt before the first packet.
  std::optional<rtcp::ReportBlock> CreateReportBlock(int64_t now_ms);
  const NetEqImpl& neteq() const { return neteq_; }
  // For the lip sync of the sender's video: the newest packet, the last sender report (0 before
  // one) and the time from arrival to playout; nullopt before the first packet.
  std::optional<StreamSyncInfo> GetSyncInfo() const;
  // Lip sync: the jitter buffer waits at least this long (0: no floor).
  void SetMinimumPlayoutDelay(int ms) { neteq_.SetMinimumDelay(ms); }

 private:
  const Config config_;
  NetEqImpl neteq_;
  AudioFrame decoded_;  // playout thread
  BlockResampler resampler_;
  std::vector<int16_t> converted_;
  AudioLevel level_;
  mutable std::mutex mutex_;
  bool muted_ = false;
  float gain_ = 1.0f;
  StreamStatistician statistician_;
  uint64_t received_ = 0;
  std::optional<uint16_t> base_seq_;
  int64_t highest_seq_ = -1;  // extended
  double jitter_ = 0;         // in RTP units
  std::optional<std::pair<int64_t, uint32_t>> last_transit_;
  int rtp_rate_ = 48000;
  std::optional<uint8_t> last_level_;
  std::optional<std::pair<int64_t, uint32_t>> last_sr_;  // NTP ms, RTP time
  std::optional<std::pair<int64_t, uint32_t>> latest_;   // arrival ms, RTP time
};

}  // namespace webrtc
