#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/modules/rtp_rtcp/source/rtp_format_video_header.h"

namespace webrtc {

// Where a packetizer writes one RTP payload: the RTP sender's outgoing packet implements it
// (allocating payload space after its header and extensions and setting its marker bit).
class RtpPayloadWriter {
 public:
  virtual ~RtpPayloadWriter() = default;
  // Room for `size` payload bytes, replacing any earlier payload; nullptr when the packet
  // cannot hold that many.
  virtual uint8_t* AllocatePayload(size_t size) = 0;
  virtual void SetMarker(bool marker_bit) = 0;
};

// A writer over a plain byte vector, for callers that build the RTP header themselves.
class RtpPayloadBuffer final : public RtpPayloadWriter {
 public:
  explicit RtpPayloadBuffer(size_t capacity = SIZE_MAX) : capacity_(capacity) {}

  uint8_t* AllocatePayload(size_t size) override;
  void SetMarker(bool marker_bit) override { marker_ = marker_bit; }

  const std::vector<uint8_t>& payload() const { return payload_; }
  bool marker() const { return marker_; }

 private:
  size_t capacity_;
  std::vector<uint8_t> payload_;
  bool marker_ = false;
};

// Cuts one encoded frame into RTP payloads. Every packet is planned at construction as a view
// into the caller's frame, which must outlive the packetizer; bytes are copied only by
// NextPacket. Used on the sender's thread.
class RtpPacketizer {
 public:
  // Payload bytes per packet. The reductions make room for what the sender adds to some
  // packets only (extensions on the first or last packet, or both on a single one).
  struct PayloadSizeLimits {
    int max_payload_len = 1200;
    int first_packet_reduction_len = 0;
    int last_packet_reduction_len = 0;
    // Used instead of the two above when the frame fits one packet.
    int single_packet_reduction_len = 0;
  };

  // The packetizer of `type`; no type gives the raw generic format (no payload header).
  static std::unique_ptr<RtpPacketizer> Create(std::optional<VideoCodecType> type,
                                               std::span<const uint8_t> payload,
                                               PayloadSizeLimits limits,
                                               const RTPVideoHeader& rtp_video_header);

  virtual ~RtpPacketizer() = default;

  // Packets still to be produced.
  virtual size_t NumPackets() const = 0;

  // Writes the next payload into `packet` and sets its marker on the frame's last packet.
  // False when no packet is left (or the packet has no room for it).
  virtual bool NextPacket(RtpPayloadWriter* packet) = 0;

  // Sizes of packets that share `payload_len` bytes as evenly as the limits let them, first
  // packet first. Empty when the limits leave no room for at least one byte per packet.
  static std::vector<int> SplitAboutEqually(int payload_len, const PayloadSizeLimits& limits);

  // The limits for the fragments of NAL unit `index` of `count` in one frame, each fragment carrying
  // a header of `fragment_header_len` bytes: the frame's first and last packet reductions apply only
  // at the frame's ends.
  static PayloadSizeLimits FragmentLimits(const PayloadSizeLimits& frame_limits, size_t index,
                                          size_t count, size_t fragment_header_len);
};

}  // namespace webrtc
