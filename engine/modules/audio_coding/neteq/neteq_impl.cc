/*
 * Buffers the packets of one receive stream, decodes them in time stamp order and hands out 10 ms
 * frames, adding silence, shortening or concealing audio to steer the delay towards its target.
 * InsertPacket splits RED payloads and passes each block to InsertOne, which feeds the delay
 * estimate and the packet buffer. GetAudio asks DecisionLogic for operations until sync_buffer_
 * holds a frame, pulling packets through DecodeNext. expected_timestamp_ marks the next packet to
 * decode, so it tells a contiguous packet from a gap. The private helpers take no lock and rely on
 * the caller holding mutex_.
 */
#include "engine/modules/audio_coding/neteq/neteq_impl.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>

#include "engine/modules/audio_coding/neteq/accelerate.h"
#include "engine/modules/audio_coding/neteq/merge.h"
#include "engine/modules/audio_coding/neteq/playout_values.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/time_utils.h"

namespace webrtc {
namespace {

constexpr size_t kMaxDecodedSamples = 5760 * 2;  // 120 ms of stereo at 48 kHz
// The hold lasts while at most this many packets wait, so the 30th packet opens it.
constexpr int kPlayerHoldPackets = 29;

}  // namespace

NetEqImpl::NetEqImpl(const Config& config, std::shared_ptr<AudioDecoderFactory> decoder_factory)
    : config_(config),
      decoder_factory_(std::move(decoder_factory)),
      packet_buffer_(config.max_packets_in_buffer),
      delay_manager_(DelayManager::Create(int(config.max_packets_in_buffer), config.min_delay_ms)) {
  // With the player trial on, GetAudio returns muted frames until its hold condition clears.
  playout_started_ = !field_trial::IsEnabled("MRTC.Instance.Player");
  AudioPlayoutPtsMs().store(0);
}

// A payload type is either RED or a codec, so registering it as one removes it from the other.
// Registering a codec again discards the old decoder instance, and DecoderFor builds a new one
// from the new format when a packet needs it.
bool NetEqImpl::RegisterPayloadType(int payload_type, const SdpAudioFormat& format) {
  if (payload_type < 0 || payload_type > 127) return false;
  if (strcasecmp(format.name.c_str(), "red") == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    decoders_.erase(payload_type);
    if (std::find(red_payload_types_.begin(), red_payload_types_.end(), payload_type) == red_payload_types_.end())
      red_payload_types_.push_back(payload_type);
    return true;
  }
  if (!decoder_factory_->IsSupportedDecoder(format)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase(red_payload_types_, payload_type);
  auto& entry = decoders_[payload_type];
  // Must come before the reset below, which destroys the object that current_decoder_ points to.
  // GetAudio then picks a decoder again from the next packet.
  if (entry.decoder.get() == current_decoder_) current_decoder_ = nullptr;
  entry.format = format;
  entry.decoder.reset();
  return true;
}

// Creates the decoder on first use and keeps it in the map, which owns it; callers get a borrowed
// pointer, or null for a type that is not registered.
AudioDecoder* NetEqImpl::DecoderFor(uint8_t payload_type) {
  auto it = decoders_.find(payload_type);
  if (it == decoders_.end()) return nullptr;
  if (!it->second.decoder) it->second.decoder = decoder_factory_->MakeAudioDecoder(it->second.format);
  return it->second.decoder.get();
}

// Adopts the rates and channel count of the new decoder. Samples still waiting have the old format
// and cannot share a buffer with the new ones, so they are dropped, and concealment starts afresh
// at the new rate.
void NetEqImpl::SwitchDecoder(AudioDecoder* decoder) {
  if (decoder == current_decoder_) return;
  current_decoder_ = decoder;
  sample_rate_hz_ = decoder->SampleRateHz();
  rtp_rate_hz_ = decoder->RtpTimestampRateHz();
  channels_ = decoder->Channels();
  expand_ = std::make_unique<Expand>(sample_rate_hz_, channels_);
  sync_buffer_.clear();
}

// Stores the first two distinct sequence numbers and returns 0 meanwhile, so a result comes with
// the third packet at the earliest. Dividing by the sequence distance allows for a lost packet in
// between: 10 at 9600 and 12 at 11520 give 1920 / 2 = 960.
uint32_t NetEqImpl::CalcRtpTimestampInterval(uint16_t seq, uint32_t timestamp) {
  if (first_packets_.size() < 2) {
    first_packets_.emplace(seq, timestamp);
    return 0;
  }
  auto a = first_packets_.begin();
  auto b = std::next(a);
  uint32_t dts = a->second > b->second ? a->second - b->second : b->second - a->second;
  uint32_t dseq = a->first > b->first ? a->first - b->first : b->first - a->first;
  uint32_t interval = dseq == 0 ? 0 : dts / dseq;
  RTC_LOG(LS_INFO) << "CalcRtpTimestampInterval interval:" << interval;
  return interval;
}

int NetEqImpl::InsertPacket(uint16_t sequence_number, uint32_t timestamp, uint8_t payload_type,
                            std::span<const uint8_t> payload, int64_t arrival_time_ms, uint32_t ssrc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!interval_found_) {
    uint32_t interval = CalcRtpTimestampInterval(sequence_number, timestamp);
    if (interval != 0) {
      red_splitter_.SetTimestampInterval(interval);
      first_packets_.clear();
      interval_found_ = true;
    }
  }
  if (!first_packet_logged_) {
    first_packet_logged_ = true;
    int khz = sample_rate_hz_ / 1000;
    RTC_LOG(LS_INFO) << "first audio packet received, seq:" << sequence_number << " timestamp:" << timestamp
                     << " pts:" << (khz ? timestamp / uint32_t(khz) : 0) << " pt:" << int(payload_type)
                     << " ssrc:" << ssrc << " current:" << rtc::TimeMillis();
  }
  // An empty payload has counted towards the interval above, but it does not reach the NACK list
  // or the buffer.
  if (payload.empty()) return -1;
  if (nack_) nack_->UpdateLastReceivedPacket(sequence_number, timestamp);
  Packet packet{timestamp, sequence_number, payload_type, std::vector<uint8_t>(payload.begin(), payload.end()),
                arrival_time_ms};
  if (std::find(red_payload_types_.begin(), red_payload_types_.end(), int(payload_type)) == red_payload_types_.end())
    return InsertOne(std::move(packet));
  std::vector<Packet> blocks;
  if (!red_splitter_.SplitRed(packet, &blocks)) {
    ++stats_.packets_discarded;
    return -1;
  }
  // One stored block is enough for success, since redundant blocks are often duplicates of packets
  // already buffered.
  int result = -1;
  for (auto& b : blocks) {
    // A block in RED again, or of an unknown type, is dropped.
    if (std::find(red_payload_types_.begin(), red_payload_types_.end(), int(b.payload_type)) !=
        red_payload_types_.end())
      continue;
    if (InsertOne(std::move(b)) == 0) result = 0;
  }
  return result;
}

// Measures the packet, updates the delay estimate and queues it. The estimate is updated before
// the buffer decides, so even a packet it then rejects can influence the target.
int NetEqImpl::InsertOne(Packet packet) {
  AudioDecoder* decoder = DecoderFor(packet.payload_type);
  if (!decoder) return -1;
  int duration = decoder->PacketDuration(packet.payload);
  if (duration > 0) {
    // Samples of the decoder's rate; the RTP clock may run slower (G.722).
    packet_duration_samples_ = duration;
    delay_manager_->SetPacketAudioLength(duration * 1000 / decoder->SampleRateHz());
  }
  // Late means not newer than the newest time stamp so far: after 960 and 1920, another 960 is
  // late. Such packets reach the delay estimate only with enable_rtx_handling.
  const bool late = newest_inserted_timestamp_ && !IsNewerTimestamp(packet.timestamp, *newest_inserted_timestamp_);
  if (!late) newest_inserted_timestamp_ = packet.timestamp;
  if (!late || config_.enable_rtx_handling)
    delay_manager_->Update(packet.timestamp, decoder->RtpTimestampRateHz(), packet.arrival_ms);
  if (nack_) nack_->UpdateSampleRate(decoder->RtpTimestampRateHz());
  auto result = packet_buffer_.Insert(std::move(packet), last_played_timestamp_);
  // The flush removed the packets that playout was waiting for. Without a reset, the new packet
  // would look like the far side of a gap and be preceded by concealment; now playout continues
  // directly with it.
  if (result == PacketBuffer::InsertResult::kFlushed) {
    ++stats_.buffer_flushes;
    expected_timestamp_.reset();
  }
  if (result == PacketBuffer::InsertResult::kTooOld || result == PacketBuffer::InsertResult::kDuplicate) {
    ++stats_.packets_discarded;
    return -1;
  }
  return 0;
}

// A tracker that already exists is kept with its entries and its original size limit.
void NetEqImpl::EnableNack(size_t max_nack_list_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!nack_) nack_ = std::make_unique<NackTracker>(max_nack_list_size);
}

void NetEqImpl::DisableNack() {
  std::lock_guard<std::mutex> lock(mutex_);
  nack_.reset();
}

std::vector<uint16_t> NetEqImpl::GetNackList(int64_t round_trip_time_ms) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return nack_ ? nack_->GetNackList(round_trip_time_ms) : std::vector<uint16_t>{};
}

// Takes the oldest packet out, appends its audio to `out` and moves the playout position past it.
// Returns false, with the position unchanged, when the buffer is empty or the type has no decoder.
bool NetEqImpl::DecodeNext(std::vector<int16_t>* out, uint32_t* timestamp) {
  auto packet = packet_buffer_.PopNext();
  if (!packet) return false;
  AudioDecoder* decoder = DecoderFor(packet->payload_type);
  if (!decoder) return false;
  SwitchDecoder(decoder);
  std::vector<int16_t> decoded(kMaxDecodedSamples);
  AudioDecoder::SpeechType type;
  int n = decoder->Decode(packet->payload, decoded.data(), decoded.size(), &type);
  size_t frames;
  if (n <= 0) {
    // A packet that does not decode is concealed like a lost one.
    frames = size_t(std::max(packet_duration_samples_, sample_rate_hz_ / 100));
    expand_->Process(frames, out);
  } else {
    // Decode counts samples over all channels, while durations here are per channel.
    frames = size_t(n) / channels_;
    out->insert(out->end(), decoded.begin(), decoded.begin() + n);
  }
  *timestamp = packet->timestamp;
  if (nack_) nack_->UpdateLastDecodedPacket(packet->sequence_number, packet->timestamp);
  // Converts output samples to RTP ticks, as the two clocks can differ: 320 samples at 16 kHz with
  // an 8 kHz RTP clock advance the time stamp by 160. The 64-bit product avoids overflow.
  uint32_t rtp_frames = uint32_t(uint64_t(frames) * uint64_t(rtp_rate_hz_) / uint64_t(sample_rate_hz_));
  expected_timestamp_ = packet->timestamp + rtp_frames;
  // From now on the packet buffer refuses anything stamped at or before this packet.
  last_played_timestamp_ = packet->timestamp;
  return true;
}

// Adds queued packets, each assumed to last as long as the latest measured one, to decoded audio
// not yet played. At 48 kHz, three packets of 960 and 480 decoded samples make 3360, or 70 ms.
int NetEqImpl::BufferLevelMs() const {
  if (sample_rate_hz_ <= 0) return 0;
  size_t samples = packet_buffer_.NumSamplesInBuffer(size_t(packet_duration_samples_)) + sync_buffer_.size() / channels_;
  return int(samples * 1000 / size_t(sample_rate_hz_));
}

int NetEqImpl::GetAudio(AudioFrame* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The time the caller is now playing: the frame it got from the previous call.
  if (frame->sample_rate_hz_ >= 1000) {
    AudioPlayoutPtsMs().store(int64_t(frame->timestamp_ / uint32_t(frame->sample_rate_hz_ / 1000)));
  }
  // Choosing the decoder by peeking makes the output rate and channel count known before anything
  // is decoded, so a held frame has its proper format too.
  if (!current_decoder_) {
    if (const Packet* next = packet_buffer_.PeekNext()) {
      if (AudioDecoder* d = DecoderFor(next->payload_type)) SwitchDecoder(d);
    }
  }
  if (!current_decoder_) {
    frame->sample_rate_hz_ = 48000;
    frame->num_channels_ = 1;
    frame->samples_per_channel_ = 480;
    frame->speech_type_ = AudioFrame::kUndefined;
    frame->Mute();
    return -1;
  }
  // Either the video flag or enough packets ends the hold, and playout_started_ then stays true.
  if (!playout_started_) {
    if (!FirstVideoFrameFlag().load() && packet_buffer_.NumPackets() <= size_t(kPlayerHoldPackets)) {
      RTC_LOG(LS_INFO) << "Audio Packets too few to start playout packets: " << packet_buffer_.NumPackets();
      // What playout would have taken out meanwhile goes: the audio starts at the live edge when
      // the hold opens, not behind everything that arrived during it.
      if (!hold_position_) {
        if (const Packet* next = packet_buffer_.PeekNext()) hold_position_ = next->timestamp;
      } else {
        *hold_position_ += uint32_t(rtp_rate_hz_ / 100);
        stats_.packets_discarded += packet_buffer_.DiscardOlderThan(*hold_position_);
      }
      frame->sample_rate_hz_ = sample_rate_hz_;
      frame->num_channels_ = channels_;
      frame->samples_per_channel_ = size_t(sample_rate_hz_ / 100);
      frame->Mute();
      return -1;
    }
    playout_started_ = true;
  }
  if (nack_) nack_->UpdateEstimatedPlayoutTimeBy10ms();
  const size_t frame_frames = size_t(sample_rate_hz_ / 100);
  const size_t frame_samples = frame_frames * channels_;
  bool concealed = false;
  // Each pass adds audio from one operation. What exceeds the frame stays in sync_buffer_, so a 20
  // ms packet serves two calls and the second may skip the loop.
  while (sync_buffer_.size() < frame_samples) {
    if (expected_timestamp_) stats_.packets_discarded += packet_buffer_.DiscardOlderThan(*expected_timestamp_);
    const Packet* next = packet_buffer_.PeekNext();
    DecisionLogic::State s;
    // With no expected position, at the start or after a flush, whatever packet is first counts as
    // the next one.
    s.next_packet_available = next && (!expected_timestamp_ || next->timestamp == *expected_timestamp_);
    s.later_packet_available = next && !s.next_packet_available;
    s.buffer_level_ms = int(filtered_level_ms_);
    s.target_level_ms = delay_manager_->TargetDelayMs();
    s.last_was_expand = last_operation_ == NetEqOperation::kExpand;
    s.fast_accelerate = config_.enable_fast_accelerate;
    s.minimum_delay_ms = delay_manager_->minimum_delay_ms();
    s.last_output_quiet = last_output_quiet_;
    // The tick difference wraps as unsigned and is read as signed, so it holds across a time stamp
    // wrap; 64 bits leave room for the factor 1000. With 1920 expected and 3840 next at 48 kHz the
    // result is -40.
    s.expanded_past_next_ms =
        s.later_packet_available && expected_timestamp_
            ? int(std::clamp<int64_t>(int64_t{int32_t(*expected_timestamp_ - next->timestamp)} * 1000 /
                                          std::max(1, rtp_rate_hz_),
                                      INT32_MIN, INT32_MAX))
            : -1;
    NetEqOperation op = DecisionLogic::GetDecision(s);
    // Silence and concealment have no packet to take a time stamp from, so they use the expected
    // position.
    if (sync_buffer_.empty()) sync_timestamp_ = expected_timestamp_.value_or(0);
    if (op == NetEqOperation::kPreemptiveExpand) {
      // Silence in, the packet stays for the next 10 ms.
      sync_buffer_.insert(sync_buffer_.end(), frame_samples, 0);
      stats_.inserted_samples_for_deceleration += frame_frames;
      filtered_level_ms_ += 10;
      last_operation_ = op;
      continue;
    }
    // Conceals 10 ms, preferably with the decoder's own concealment until kMuteAfterMs, otherwise
    // with Expand. In a gap from 960 to 1920 at 48 kHz, two passes of 480 ticks bring the expected
    // position to the waiting packet.
    if (op == NetEqOperation::kExpand) {
      size_t before = sync_buffer_.size();
      if (expand_->expanded_ms() == 0) ++stats_.concealment_events;
      if (current_decoder_->HasDecodePlc() && expand_->expanded_ms() < Expand::kMuteAfterMs) {
        std::vector<int16_t> plc(frame_samples);
        size_t n = current_decoder_->DecodePlc(frame_frames, plc.data());
        // Decoder output is used only if it fills the whole frame; a short result falls back to
        // Expand.
        if (n == frame_samples) {
          sync_buffer_.insert(sync_buffer_.end(), plc.begin(), plc.end());
          std::vector<int16_t> ignore;
          expand_->Process(frame_frames, &ignore);  // keeps the concealment's clock
        } else {
          expand_->Process(frame_frames, &sync_buffer_);
        }
      } else {
        expand_->Process(frame_frames, &sync_buffer_);
      }
      size_t frames = (sync_buffer_.size() - before) / channels_;
      stats_.concealed_samples += frames;
      if (expand_->expanded_ms() > Expand::kMuteAfterMs) stats_.silent_concealed_samples += frames;
      // Across a gap the concealment stands in for the missing packets; on an underrun (nothing
      // queued) it waits for the late packet instead, which is how the buffer grows to the jitter.
      if (expected_timestamp_ && s.later_packet_available) *expected_timestamp_ += uint32_t(rtp_rate_hz_ / 100);
      concealed = true;
      last_operation_ = op;
      continue;
    }
    std::vector<int16_t> decoded;
    uint32_t ts = 0;
    // Leaves the loop rather than trying again; the missing samples are filled with zeros below.
    if (!DecodeNext(&decoded, &ts)) {
      last_operation_ = NetEqOperation::kUndefined;
      break;
    }
    // DecodeNext may have switched decoders and emptied the buffer, so this is tested again after
    // it.
    if (sync_buffer_.empty()) sync_timestamp_ = ts;
    if (op == NetEqOperation::kMerge) {
      Merge::Process(*expand_, sample_rate_hz_, channels_, &decoded);
    } else if (op == NetEqOperation::kAccelerate || op == NetEqOperation::kFastAccelerate) {
      // More audio gives Accelerate more to work on, but the second packet must follow directly,
      // or samples from both sides of a gap would be joined.
      const Packet* more = packet_buffer_.PeekNext();
      if (more && expected_timestamp_ && more->timestamp == *expected_timestamp_) {
        uint32_t ts2;
        DecodeNext(&decoded, &ts2);
      }
      // Fast mode keeps removing periods while the decoded audio still covers 30 ms, up to the
      // excess over the target.
      const size_t excess_frames =
          size_t(std::max(0, s.buffer_level_ms - s.target_level_ms)) * size_t(sample_rate_hz_) / 1000;
      size_t removed = 0;
      // Normal mode makes one pass. In fast mode a level of 120 ms against a target of 60 gives an
      // excess of 2880 samples at 48 kHz, and the loop ends once that is reached or a pass removes
      // nothing.
      for (;;) {
        size_t r = Accelerate::Process(sample_rate_hz_, channels_, &decoded);
        removed += r;
        if (r == 0 || op != NetEqOperation::kFastAccelerate || removed >= excess_frames) break;
      }
      stats_.removed_samples_for_acceleration += removed;
    }
    // Ends the concealment only now, because Merge above still needs its state.
    expand_->Reset();
    sync_buffer_.insert(sync_buffer_.end(), decoded.begin(), decoded.end());
    last_operation_ = op;
  }
  if (sync_buffer_.size() < frame_samples) sync_buffer_.resize(frame_samples, 0);
  std::copy_n(sync_buffer_.begin(), frame_samples, frame->mutable_data());
  sync_buffer_.erase(sync_buffer_.begin(), sync_buffer_.begin() + std::ptrdiff_t(frame_samples));
  // Expand gets all played audio, concealed frames included, as the history for its next
  // concealment.
  expand_->AddHistory(frame->data(), frame_samples);
  last_output_quiet_ = std::all_of(frame->data(), frame->data() + frame_samples,
                                   [](int16_t v) { return v > -kQuietLevel && v < kQuietLevel; });
  frame->sample_rate_hz_ = sample_rate_hz_;
  frame->num_channels_ = channels_;
  frame->samples_per_channel_ = frame_frames;
  frame->timestamp_ = sync_timestamp_;
  // Advances in RTP ticks, not output samples, to stay in step with the time stamps of the
  // packets.
  sync_timestamp_ += uint32_t(rtp_rate_hz_ / 100);
  frame->speech_type_ = concealed ? AudioFrame::kPLC : AudioFrame::kNormalSpeech;
  int level = BufferLevelMs();
  // Smooths the level over calls, so one burst moves it little: 60 ms filtered and 100 ms measured
  // give 64.
  filtered_level_ms_ = 0.9 * filtered_level_ms_ + 0.1 * level;
  stats_.total_samples_received += frame_frames;
  // Weighted by samples, so dividing by jitter_buffer_emitted_count gives the mean delay in ms.
  stats_.jitter_buffer_delay_ms += uint64_t(level) * frame_frames;
  stats_.jitter_buffer_emitted_count += frame_frames;
  return 0;
}

NetEqNetworkStatistics NetEqImpl::NetworkStatistics() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {BufferLevelMs(), delay_manager_->TargetDelayMs()};
}

NetEqLifetimeStatistics NetEqImpl::GetLifetimeStatistics() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

NetEqOperation NetEqImpl::last_operation() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_operation_;
}

void NetEqImpl::SetMinimumDelay(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_manager_->SetMinimumDelay(ms);
}

int NetEqImpl::TargetDelayMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delay_manager_->TargetDelayMs();
}

// A filtered level of 80 ms, an average wait of 50 ms and a recovered share of 0.2 give 90 ms.
int NetEqImpl::FilteredCurrentDelayMs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  double delay = filtered_level_ms_;
  if (nack_) delay += double(nack_->average_nack_time_ms()) * nack_->recovered_ratio();
  return int(delay);
}

std::optional<int> NetEqImpl::last_output_sample_rate_hz() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rate is 0 until the first decoder has been selected.
  if (sample_rate_hz_ == 0) return std::nullopt;
  return sample_rate_hz_;
}

}  // namespace webrtc
