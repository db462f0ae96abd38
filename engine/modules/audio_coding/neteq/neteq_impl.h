#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/api/audio_codecs/audio_encoder_factory.h"
#include "engine/api/audio_codecs/audio_format.h"
#include "engine/modules/audio_coding/include/audio_frame.h"
#include "engine/modules/audio_coding/neteq/decision_logic.h"
#include "engine/modules/audio_coding/neteq/delay_manager.h"
#include "engine/modules/audio_coding/neteq/expand.h"
#include "engine/modules/audio_coding/neteq/nack_tracker.h"
#include "engine/modules/audio_coding/neteq/packet_buffer.h"
#include "engine/modules/audio_coding/neteq/red_payload_splitter.h"

namespace webrtc {

struct NetEqLifetimeStatistics {
  uint64_t total_samples_received = 0;
  uint64_t concealed_samples = 0;
  uint64_t concealment_events = 0;
  uint64_t silent_concealed_samples = 0;
  uint64_t inserted_samples_for_deceleration = 0;
  uint64_t removed_samples_for_acceleration = 0;
  uint64_t jitter_buffer_delay_ms = 0;  // summed over emitted samples (per channel), in ms x samples
  uint64_t jitter_buffer_emitted_count = 0;
  uint64_t packets_discarded = 0;
  uint64_t buffer_flushes = 0;
};

struct NetEqNetworkStatistics {
  int current_buffer_size_ms = 0;
  int preferred_buffer_size_ms = 0;
};

// The audio jitter buffer and decoder driver of one receive stream. InsertPacket runs on the
// network side, GetAudio on the playout thread; both under one lock. Packets of a payload type
// that was not registered are dropped.
class NetEqImpl {
 public:
  struct Config {
    size_t max_packets_in_buffer = 200;
    int min_delay_ms = 0;
    // Far above the target, time compression may remove several pitch periods at once.
    bool enable_fast_accelerate = false;
    // Late (reordered or retransmitted) packets count in the delay estimate, so that the target
    // leaves room for a retransmission to arrive in time.
    bool enable_rtx_handling = false;
  };

  NetEqImpl(const Config& config, std::shared_ptr<AudioDecoderFactory> decoder_factory);

  // "red" registers the RFC 2198 payload type, whose blocks are split before buffering.
  bool RegisterPayloadType(int payload_type, const SdpAudioFormat& format);
  // 0 on success, -1 for a packet that was dropped.
  int InsertPacket(uint16_t sequence_number, uint32_t timestamp, uint8_t payload_type,
                   std::span<const uint8_t> payload, int64_t arrival_time_ms, uint32_t ssrc = 0);

  void EnableNack(size_t max_nack_list_size);
  void DisableNack();
  std::vector<uint16_t> GetNackList(int64_t round_trip_time_ms) const;
  // 10 ms of audio into `frame`; 0, or -1 when nothing can be played (no decoder yet).
  int GetAudio(AudioFrame* frame);

  NetEqNetworkStatistics NetworkStatistics() const;
  NetEqLifetimeStatistics GetLifetimeStatistics() const;
  NetEqOperation last_operation() const;
  int TargetDelayMs() const;
  // A floor of the target delay (lip sync); 0 removes it.
  void SetMinimumDelay(int ms);
  const Config& config() const { return config_; }
  // The filtered delay (buffer level plus decoded audio waiting) plus, with NACK on, the average
  // time a lost packet waits for its retransmission times the share of packets recovered.
  int FilteredCurrentDelayMs() const;
  std::optional<int> last_output_sample_rate_hz() const;
  // 16-bit interval between packets' time stamps, 0 while unknown.
  uint32_t CalcRtpTimestampInterval(uint16_t sequence_number, uint32_t timestamp);

 private:
  struct DecoderEntry {
    SdpAudioFormat format;
    std::unique_ptr<AudioDecoder> decoder;
  };

  AudioDecoder* DecoderFor(uint8_t payload_type);
  int InsertOne(Packet packet);
  bool DecodeNext(std::vector<int16_t>* out, uint32_t* timestamp);
  int BufferLevelMs() const;
  void SwitchDecoder(AudioDecoder* decoder);

  const Config config_;
  std::shared_ptr<AudioDecoderFactory> decoder_factory_;
  mutable std::mutex mutex_;
  std::map<int, DecoderEntry> decoders_;
  AudioDecoder* current_decoder_ = nullptr;
  int sample_rate_hz_ = 0;    // of the current decoder's output
  int rtp_rate_hz_ = 0;
  size_t channels_ = 1;
  PacketBuffer packet_buffer_;
  std::unique_ptr<DelayManager> delay_manager_;
  std::unique_ptr<Expand> expand_;
  std::vector<int16_t> sync_buffer_;  // decoded, interleaved, not yet played
  uint32_t sync_timestamp_ = 0;       // RTP time stamp of sync_buffer_'s first sample
  std::optional<uint32_t> expected_timestamp_;  // the next time stamp to decode
  std::optional<uint32_t> last_played_timestamp_;
  std::optional<uint32_t> newest_inserted_timestamp_;
  int packet_duration_samples_ = 960;
  NetEqOperation last_operation_ = NetEqOperation::kUndefined;
  double filtered_level_ms_ = 0;
  static constexpr int16_t kQuietLevel = 64;  // about -54 dBFS
  bool last_output_quiet_ = false;
  bool playout_started_ = true;
  std::optional<uint32_t> hold_position_;  // where playout would be during the player hold
  bool first_packet_logged_ = false;
  bool interval_found_ = false;
  std::map<uint16_t, uint32_t> first_packets_;
  std::vector<int> red_payload_types_;
  RedPayloadSplitter red_splitter_;
  std::unique_ptr<NackTracker> nack_;
  NetEqLifetimeStatistics stats_;
};

}  // namespace webrtc
