#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/pc/rtp_packet_transport.h"

namespace webrtc {

// Splits the packets of the one bundled RTP transport between the media channels of its m= sections.
// RTP goes by the mid header extension, then by SSRC (signalled with a=ssrc, or learnt from an
// earlier mid or payload-type match), then by a payload type only one section uses; RTCP goes, whole,
// to every channel that owns one of the SSRCs it names (to all when it names none of theirs).
// Each section gets a transport of its own that sends through the bundled one. Lives on the network
// thread with the transport; the sinks are called there.
class RtpDemuxer {
 public:
  struct SinkCriteria {
    std::string mid;
    int mid_extension_id = 0;             // of the remote section; 0: not negotiated
    std::vector<uint32_t> remote_ssrcs;   // what the remote side sends on this section
    std::vector<uint32_t> local_ssrcs;    // what we send on it (feedback comes addressed to them)
    std::vector<uint8_t> payload_types;   // the section's negotiated receive payload types
  };

  // The RTP header fields routing looks at (RFC 3550 5.1, RFC 8285 for the extension).
  struct RtpRouting {
    uint8_t payload_type = 0;
    uint32_t ssrc = 0;
    std::optional<std::string> mid;
  };

  explicit RtpDemuxer(RtpPacketTransport* transport);
  ~RtpDemuxer();
  RtpDemuxer(const RtpDemuxer&) = delete;
  RtpDemuxer& operator=(const RtpDemuxer&) = delete;

  // The section's transport (the same object for the same mid); valid until RemoveSink of the mid or
  // the demuxer's end.
  RtpPacketTransport* AddOrUpdateSink(const SinkCriteria& criteria);
  void RemoveSink(const std::string& mid);
  size_t sink_count() const { return sinks_.size(); }

  void OnRtp(std::vector<uint8_t> packet);
  void OnRtcp(std::vector<uint8_t> packet);

  // Null for a packet too short or malformed to route; `mid_ids` are the extension ids to look for.
  static std::optional<RtpRouting> ParseRtp(std::span<const uint8_t> packet, const std::vector<int>& mid_ids);
  // Every SSRC a compound RTCP packet names (senders, report blocks, feedback targets, BYE lists).
  static std::vector<uint32_t> RtcpSsrcs(std::span<const uint8_t> packet);

 private:
  class SinkTransport;
  struct Sink {
    SinkCriteria criteria;
    std::unique_ptr<SinkTransport> transport;
  };
  Sink* Route(const RtpRouting& r);
  void Bind(uint32_t ssrc, const std::string& mid);
  std::vector<int> MidIds() const;

  RtpPacketTransport* const transport_;
  std::map<std::string, Sink> sinks_;
  std::map<uint32_t, std::string> ssrc_to_mid_;  // signalled and learnt
  std::vector<int> mid_ids_;
  uint64_t dropped_ = 0;
};

}  // namespace webrtc
