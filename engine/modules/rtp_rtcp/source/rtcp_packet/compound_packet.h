#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtcp_packet/bye.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/extended_reports.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/fir.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/nack.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/pli.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/remb.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sdes.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "engine/modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc::rtcp {

// Every message of one compound RTCP packet (RFC 3550 section 6.1), by kind. Messages of
// kinds this engine does not use, and malformed messages, are skipped.
struct CompoundPacket {
  std::vector<SenderReport> sender_reports;
  std::vector<ReceiverReport> receiver_reports;
  std::vector<Sdes> sdes;
  std::vector<Bye> byes;
  std::vector<Nack> nacks;
  std::vector<Pli> plis;
  std::vector<Fir> firs;
  std::vector<Remb> rembs;
  std::vector<TransportFeedback> transport_feedbacks;
  std::vector<ExtendedReports> extended_reports;

  // nullopt when the headers do not tile the buffer.
  static std::optional<CompoundPacket> Parse(std::span<const uint8_t> buffer);
};

// True for what looks like RTCP on a muxed transport (RFC 5761 section 4: PT 192..223).
bool IsRtcpPacket(std::span<const uint8_t> packet);

}  // namespace webrtc::rtcp
