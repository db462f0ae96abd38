/*
 * Turns the statistics snapshot of a video send or receive stream into a flat map of named text
 * values. The sender and receiver builders start from a shared head that fills in the identity
 * fields, then copy the snapshot field by field. The bandwidth builder makes its own head, because
 * its id is a fixed string and not built from an ssrc. The functions keep no state and take no
 * locks, so a report is exactly as consistent as the snapshot the caller passes in.
 */
#include "engine/media/engine/video_legacy_stats.h"

#include <cmath>
#include <string>

namespace webrtc {
namespace {

// Widening to 64 bits first keeps a large unsigned 32-bit counter positive in the text: 3000000000
// prints as such and not as a negative number.
std::string Int(int64_t v) { return std::to_string(v); }
// Rounds to the nearest whole frame, halves away from zero: 29.97 gives "30" and 14.5 gives "15".
std::string Rate(double fps) { return std::to_string(static_cast<int64_t>(std::lround(fps))); }

// The head every video ssrc report shares; `direction` is "send" or "recv".
StatsReport NewVideoSsrcReport(uint32_t ssrc, const char* direction, double now_ms) {
  StatsReport r;
  // The direction is part of the id, so "ssrc_1234_send" and "ssrc_1234_recv" stay two separate
  // reports even for an equal ssrc.
  r.id = "ssrc_" + std::to_string(ssrc) + "_" + direction;
  r.type = "ssrc";
  r.timestamp_ms = now_ms;
  r.values["ssrc"] = std::to_string(ssrc);
  r.values["mediaType"] = "video";
  return r;
}

}  // namespace

StatsReport MakeVideoSenderReport(const VideoSendStream::Stats& s, double now_ms) {
  StatsReport r = NewVideoSsrcReport(s.ssrc, "send", now_ms);
  // A reference, not a copy: the assignments below must land in the report that is returned.
  auto& v = r.values;
  v["googCodecName"] = s.codec_name;
  v["codecImplementationName"] = s.encoder_implementation_name;
  v["googFrameRateInput"] = Rate(s.input_frame_rate);
  v["googFrameWidthInput"] = Int(s.input_width);
  v["googFrameHeightInput"] = Int(s.input_height);
  v["googFrameRateSent"] = Rate(s.encode_frame_rate);
  v["googFrameWidthSent"] = Int(s.sent_width);
  v["googFrameHeightSent"] = Int(s.sent_height);
  v["googAvgEncodeMs"] = Int(static_cast<int64_t>(std::lround(s.avg_encode_ms)));
  v["framesEncoded"] = Int(s.frames_encoded);
  v["qpSum"] = Int(static_cast<int64_t>(s.qp_sum));
  v["packetsSent"] = Int(s.packets_sent);
  v["bytesSent"] = Int(static_cast<int64_t>(s.bytes_sent));
  v["packetsLost"] = Int(s.packets_lost);
  v["googRtt"] = Int(s.rtt_ms);
  v["googNacksReceived"] = Int(s.nacks_received);
  v["googPlisReceived"] = Int(s.plis_received);
  v["googFirsReceived"] = Int(s.firs_received);
  v["packetsLostFraction"] = std::to_string(s.fraction_lost_ratio);
  // Flags are written as the words "true" and "false", unlike the counters, so a reader must not
  // parse them as numbers.
  v["googCpuLimitedResolution"] = s.cpu_limited_resolution ? "true" : "false";
  v["googBandwidthLimitedResolution"] = s.bandwidth_limited_resolution ? "true" : "false";
  v["googAdaptationChanges"] = Int(s.adapt_changes);
  return r;
}

StatsReport MakeVideoReceiverReport(const VideoReceiveStream::Stats& s, double now_ms) {
  StatsReport r = NewVideoSsrcReport(s.ssrc, "recv", now_ms);
  auto& v = r.values;
  v["googCodecName"] = s.codec_name;
  v["codecImplementationName"] = s.decoder_implementation_name;
  v["packetsReceived"] = Int(s.packets_received);
  v["bytesReceived"] = Int(static_cast<int64_t>(s.bytes_received));
  v["packetsLost"] = Int(s.packets_lost);
  v["googFrameRateReceived"] = Rate(s.network_frame_rate);
  v["googFrameRateDecoded"] = Rate(s.decode_frame_rate);
  v["googFrameRateOutput"] = Rate(s.render_frame_rate);
  v["googFrameWidthReceived"] = Int(s.frame_width);
  v["googFrameHeightReceived"] = Int(s.frame_height);
  v["framesDecoded"] = Int(s.frames_decoded);
  v["googDecodeMs"] = Int(s.decode_ms);
  v["googJitterBufferMs"] = Int(s.jitter_buffer_ms);
  v["googTargetDelayMs"] = Int(s.target_delay_ms);
  v["googRenderDelayMs"] = Int(s.render_delay_ms);
  v["googNacksSent"] = Int(s.nack_packets_sent);
  v["googPlisSent"] = Int(s.plis_sent);
  // The key is left out, not written as "0", while no positive delay is known. A reader can thus
  // tell "not measured" from a real value, but must cope with the key being absent.
  if (s.end_to_end_delay_ms > 0) v["googEndToEndTime"] = Int(s.end_to_end_delay_ms);
  v["googVideoFrameAssembleDelay"] = Int(s.jb.avg_assemble_delay_ms);
  v["googVideoFrameRenderDelay"] = Int(s.jb.avg_render_delay_ms);
  v["googVideoFrameInterDelay"] = Int(s.jb.max_insert_interval_ms);
  v["googVideoFrameInterRelDelay"] = Int(s.jb.max_relative_delay_ms);
  v["googVideoFrameFrozenPercent"] = Int(s.jb.frozen_ratio);
  v["jbGopDroppedFrames"] = Int(s.jb.gop_stats.frames);
  v["jbGopDamagedFrames"] = Int(s.jb.gop_stats.damaged_frames);
  v["jbGopPacketRecved"] = Int(s.jb.gop_stats.packets_received);
  v["jbGopPacketLost"] = Int(s.jb.gop_stats.packets_missed);
  v["jbNackRetries"] = Int(s.jb.nack_info.retries);
  v["jbNackElapse"] = Int(s.jb.nack_info.elapsed_ms);
  v["jbNackSeqNum"] = Int(s.jb.nack_info.seq_num);
  v["jbNackRtt"] = Int(s.jb.nack_info.max_nack_interval_ms);
  // Server-filled service-level records only (source 1); a client's own record reads as zeros.
  const SliRecord sli = s.sli.source == 1 ? s.sli : SliRecord{};
  // From here on the values must be read from the local sli and not from s.sli, or records of
  // another source would leak into the report.
  v["watchSource"] = Int(sli.source);
  v["watchFfPlay"] = Int(sli.ffdelay);
  v["watchJoinCost"] = Int(sli.join);
  v["watchCpuPercent"] = Int(sli.cpu);
  v["watchMemPercent"] = Int(sli.mem);
  v["watchEncodeCost"] = Int(sli.watch[0]);
  v["watchEtoS1Rtt"] = Int(sli.watch[1]);
  v["watchS1toS2Rtt"] = Int(sli.watch[2]);
  v["watchS2toERtt"] = Int(sli.watch[3]);
  v["phoneEncodeCost"] = Int(sli.phone[0]);
  v["phoneEtoS1Rtt"] = Int(sli.phone[1]);
  v["phoneS1toS2Rtt"] = Int(sli.phone[2]);
  v["phoneS2toERtt"] = Int(sli.phone[3]);
  v["firstVideoPacketRecvTs"] = Int(s.first_video_packet_recv_ts);
  v["firstVideoFrameRecvTs"] = Int(s.jb.first_key_frame_time_ms);
  // A grade from 0 (nothing wrong seen) to 8 (no packet for 2.5 seconds or more), worked out by
  // the receive stream when the snapshot is taken.
  v["networkDownLevel"] = Int(s.network_down_level);
  // This is the smoothed round trip, in which a new measurement weighs one eighth, so it follows a
  // sudden change only gradually.
  v["AvgRttMs"] = Int(s.avg_rtt_ms);
  v["AvPtsDiff"] = Int(s.jb.av_pts_delta_ms);
  return r;
}

StatsReport MakeVideoBweReport(const VideoSendStream::Stats& s, double now_ms) {
  StatsReport r;
  r.id = "bweforvideo";
  r.type = "VideoBwe";
  r.timestamp_ms = now_ms;
  // The available bandwidth and the encoder target below are both read from target_bitrate_bps, so
  // the two values are equal in every report.
  r.values["googAvailableSendBandwidth"] = Int(s.target_bitrate_bps);
  r.values["googTargetEncBitrate"] = Int(s.target_bitrate_bps);
  r.values["googActualEncBitrate"] = Int(s.actual_bitrate_bps);
  r.values["googRetransmitBitrate"] = "0";
  r.values["googTransmitBitrate"] = Int(s.actual_bitrate_bps);
  return r;
}

}  // namespace webrtc
