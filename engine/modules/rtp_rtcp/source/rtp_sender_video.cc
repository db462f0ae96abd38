#include "engine/modules/rtp_rtcp/source/rtp_sender_video.h"

#include <algorithm>

#include "engine/modules/rtp_rtcp/source/sli_extension.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/logging.h"
#include "engine/rtc_base/native_setting.h"
#include "platform/dispatch/clock.h"

namespace webrtc {
namespace {
constexpr int kFramesWithMid = 30;  // until the receiver can have learnt the SSRC
}

RtpSenderVideo::RtpSenderVideo(Config config)
    : config_(std::move(config)),
      sequence_number_(config_.initial_sequence_number),
      rtx_sequence_number_(config_.initial_rtx_sequence_number),
      sli_enabled_(field_trial::IsEnabled("MRTC.Extension.Sli")) {}

int RtpSenderVideo::SendSeiTimestampSync(std::optional<VideoCodecType> codec, const EncodedImage& image,
                                         const RtpPacketToSend& single_packet,
                                         std::vector<RtpPacketToSend>* packets) {
  const int64_t wall =
      config_.wall_clock ? config_.wall_clock() : platform::dispatch::RealClock()->WallTimeMillis();
  auto time = sei_writer_.OnFrame(codec, image._frameType == VideoFrameType::kVideoFrameKey, wall,
                                  encode_time_ms_, config_.ntp_offset_ms ? config_.ntp_offset_ms : &GetNtpTimeOffsetMs);
  if (!time) return 0;
  const std::vector<uint8_t> nalu = BuildSeiTimestampSyncNalu(*codec, *time);
  if (nalu.empty()) return 0;
  RtpPacketToSend packet = single_packet;
  packet.SetMarker(false);
  packet.SetPayload(nalu);
  packet.is_first_packet_of_frame = true;
  packet.is_key_frame = false;
  packet.packet_type = RtpPacketMediaType::kVideo;
  packet.SetSequenceNumber(sequence_number_++);
  packets->push_back(std::move(packet));
  return 1;
}

std::vector<RtpPacketToSend> RtpSenderVideo::SendVideo(const EncodedImage& image,
                                                       const RTPVideoHeader& header,
                                                       int64_t now_ms) {
  std::vector<RtpPacketToSend> packets;
  if (image.size() == 0) return packets;
  RtpPacketToSend templ(config_.extensions, config_.max_packet_size);
  templ.SetPayloadType(config_.payload_type);
  templ.SetSsrc(config_.ssrc);
  templ.SetTimestamp(image.Timestamp());
  templ.capture_time_ms = image.capture_time_ms_;
  templ.is_key_frame = image._frameType == VideoFrameType::kVideoFrameKey;
  const bool with_mid = !config_.mid.empty() && frames_with_mid_ < kFramesWithMid;
  if (with_mid) {
    templ.SetMid(config_.mid);
    ++frames_with_mid_;
  }
  // Every packet may get a transport-wide sequence number later; keep room for it.
  if (config_.extensions && config_.extensions->IsRegistered(kRtpExtensionTransportSequenceNumber)) {
    templ.SetTransportSequenceNumber(0);
  }
  if (config_.extensions && config_.extensions->IsRegistered(kRtpExtensionAbsoluteSendTime)) {
    templ.SetAbsoluteSendTime(0);
  }
  if (sli_enabled_) {
    uint8_t element[SliExtension::kValueSizeBytes];
    SliExtension::Write(element, SliExtension::FromPhone(encode_cost_ms_, rtt_ms_));
    const int id = config_.extensions ? config_.extensions->GetId(kRtpExtensionSli) : 0;
    if (id == 0 || !templ.SetRawExtension(id, element)) {
      RTC_LOG(LS_VERBOSE) << "[sli:w2p] write fail:" << kSliExtensionId;
    }
  }
  RtpPacketToSend last = templ;
  // Orientation rides on the last packet of a frame (TS 26.114 section 7.4.5).
  const bool with_rotation =
      config_.extensions && config_.extensions->IsRegistered(kRtpExtensionVideoRotation);
  if (with_rotation) last.SetVideoRotation(image.rotation_);
  const size_t header_size = templ.Serialize().size();
  const size_t last_header_size = last.Serialize().size();
  RtpPacketizer::PayloadSizeLimits limits;
  limits.max_payload_len = static_cast<int>(config_.max_packet_size - header_size);
  limits.last_packet_reduction_len = static_cast<int>(last_header_size - header_size);
  limits.single_packet_reduction_len = limits.last_packet_reduction_len;
  auto packetizer = RtpPacketizer::Create(header.codec, {image.data(), image.size()}, limits,
                                          header);
  if (!packetizer) return packets;
  SendSeiTimestampSync(header.codec, image, templ, &packets);
  const size_t count = packetizer->NumPackets();
  for (size_t i = 0; i < count; ++i) {
    RtpPacketToSend packet = (i + 1 == count) ? last : templ;
    packet.is_first_packet_of_frame = i == 0;
    if (!packetizer->NextPacket(&packet)) break;
    packet.SetSequenceNumber(sequence_number_++);
    packets.push_back(std::move(packet));
  }
  last_rtp_timestamp_ = image.Timestamp();
  last_capture_time_ms_ = image.capture_time_ms_ ? image.capture_time_ms_ : now_ms;
  return packets;
}

RtpSenderVideo::ResendStatistics& RtpSenderVideo::resend_statistics() {
  static ResendStatistics stats;
  return stats;
}

void RtpSenderVideo::OnPacketSent(const RtpPacketToSend& packet, int64_t now_ms) {
  if (packet.packet_type == RtpPacketMediaType::kRetransmission) {
    if (packet.retransmitted_sequence_number) history_.MarkPacketAsSent(*packet.retransmitted_sequence_number, now_ms);
    return;
  }
  ++packets_sent_;
  payload_bytes_sent_ += packet.payload().size();
  history_.PutRtpPacket(packet, now_ms);
}

std::optional<RtpPacketToSend> RtpSenderVideo::BuildRetransmission(uint16_t seq, int64_t now_ms,
                                                                   int64_t rtt_ms) {
  if (!config_.rtx_ssrc) return std::nullopt;
  ResendStatistics& stats = resend_statistics();
  const uint64_t requests = ++stats.requests;
  switch (history_.GetPacketState(seq, now_ms, rtt_ms)) {
    case RtpPacketHistory::PacketState::kNone:
      ++stats.ignored;
      ++stats.no_state;
      return std::nullopt;
    case RtpPacketHistory::PacketState::kPending:
      ++stats.ignored;
      ++stats.already_pending;
      return std::nullopt;
    case RtpPacketHistory::PacketState::kAvailable:
      break;
  }
  auto original = history_.GetPacketAndMarkAsPending(seq, now_ms, rtt_ms);
  if (!original) {
    ++stats.ignored;
    return std::nullopt;
  }
  ++stats.successes;
  if (const int resent = history_.TimesRetransmitted(seq); resent > 39 && resent % 3 == 0) {
    RTC_LOG(LS_WARNING) << "nack retransmission count:" << resent << " seq_no:" << seq;
  }
  if (requests % 2000 == 0) {
    RTC_LOG(LS_WARNING) << "nack stat -- total:" << requests << " iognle:" << stats.ignored.load()
                        << " succ:" << stats.successes.load() << " padding:" << stats.already_pending.load()
                        << " verify_rtt:" << stats.no_state.load()
                        << " diff:" << requests - stats.successes.load() - stats.ignored.load();
  }
  RtpPacketToSend rtx(config_.extensions, config_.max_packet_size + 2);
  rtx.SetPayloadType(config_.rtx_payload_type);
  rtx.SetSsrc(*config_.rtx_ssrc);
  rtx.SetSequenceNumber(rtx_sequence_number_++);
  rtx.SetTimestamp(original->Timestamp());
  rtx.SetMarker(original->Marker());
  if (!config_.mid.empty()) rtx.SetMid(config_.mid);
  if (config_.extensions && config_.extensions->IsRegistered(kRtpExtensionTransportSequenceNumber)) {
    rtx.SetTransportSequenceNumber(0);
  }
  auto payload = original->payload();
  std::vector<uint8_t> body(payload.size() + 2);
  body[0] = static_cast<uint8_t>(seq >> 8);
  body[1] = static_cast<uint8_t>(seq);
  std::copy(payload.begin(), payload.end(), body.begin() + 2);
  rtx.SetPayload(body);
  rtx.packet_type = RtpPacketMediaType::kRetransmission;
  rtx.retransmitted_sequence_number = seq;
  rtx.capture_time_ms = original->capture_time_ms;
  return rtx;
}

}  // namespace webrtc
