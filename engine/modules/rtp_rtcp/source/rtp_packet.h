#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/modules/rtp_rtcp/include/rtp_header_extension_map.h"

namespace webrtc {

// An RTP packet (RFC 3550 section 5.1) with RFC 8285 header extensions:
//
//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |V=2|P|X|  CC   |M|     PT      |       sequence number         |
// |                           timestamp                           |
// |           synchronization source (SSRC) identifier            |
// |            contributing source (CSRC) identifiers ...         |
// |  0xBEDE or 0x100x  |      length in 32-bit words              |  (X=1)
// |                  extension elements, padded ...               |
// |                            payload ...                        |
// |                       padding ... | padding count             |  (P=1)
//
// One-byte elements (0xBEDE): ID(4) L(4), L+1 bytes, ids 1..14. Two-byte elements (0x100, 4
// bits of app data): ID(8) L(8), L bytes, ids 1..255.
class RtpPacket {
 public:
  RtpPacket() = default;
  explicit RtpPacket(const RtpHeaderExtensionMap* extensions) : extension_map_(extensions) {}

  // False (and the packet left empty) for anything that is not a well-formed RTP packet.
  bool Parse(std::span<const uint8_t> packet);

  bool Marker() const { return marker_; }
  uint8_t PayloadType() const { return payload_type_; }
  uint16_t SequenceNumber() const { return sequence_number_; }
  uint32_t Timestamp() const { return timestamp_; }
  uint32_t Ssrc() const { return ssrc_; }
  const std::vector<uint32_t>& Csrcs() const { return csrcs_; }
  std::span<const uint8_t> payload() const { return payload_bytes_; }
  size_t padding_size() const { return padding_size_; }
  size_t headers_size() const { return header_size_; }
  size_t size() const { return buffer_.size(); }
  const std::vector<uint8_t>& Buffer() const { return buffer_; }

  void SetMarker(bool marker) { marker_ = marker; dirty_ = true; }
  void SetPayloadType(uint8_t pt) { payload_type_ = pt & 0x7F; dirty_ = true; }
  void SetSequenceNumber(uint16_t seq) { sequence_number_ = seq; dirty_ = true; }
  void SetTimestamp(uint32_t ts) { timestamp_ = ts; dirty_ = true; }
  void SetSsrc(uint32_t ssrc) { ssrc_ = ssrc; dirty_ = true; }
  void SetCsrcs(std::vector<uint32_t> csrcs) { csrcs_ = std::move(csrcs); dirty_ = true; }
  void SetPayload(std::span<const uint8_t> payload);
  // Bytes of padding (RFC 3550: the last byte holds the count); 0..255.
  void SetPadding(uint8_t padding) { padding_size_ = padding; dirty_ = true; }

  // Raw extension data by id; empty when absent.
  std::span<const uint8_t> FindExtension(int id) const;
  // Replaces or adds; false for an id out of range or data the form cannot carry.
  bool SetRawExtension(int id, std::span<const uint8_t> data);

  // By registered type (false / nullopt when the type has no id in the map).
  std::optional<uint32_t> GetAbsoluteSendTime() const;
  bool SetAbsoluteSendTime(uint32_t time_24bits_6_18);
  std::optional<uint16_t> GetTransportSequenceNumber() const;
  bool SetTransportSequenceNumber(uint16_t seq);
  // CVO byte (RFC 7741 section 7.4.5 / TS 26.114): rotation in degrees 0/90/180/270.
  std::optional<int> GetVideoRotation() const;
  bool SetVideoRotation(int degrees);
  // Decoding time (4 bytes) and composition-time offset (3 bytes), ms; another length is absent.
  std::optional<uint32_t> GetDecodingTimestamp() const;
  std::optional<uint32_t> GetVideoCompositionTime() const;
  std::optional<std::string> GetMid() const;
  bool SetMid(const std::string& mid);

  void SetExtensionMap(const RtpHeaderExtensionMap* map) { extension_map_ = map; }
  const RtpHeaderExtensionMap* extension_map() const { return extension_map_; }

  // The wire bytes (rebuilt after any change).
  const std::vector<uint8_t>& Serialize();

 protected:
  struct Extension {
    int id;
    std::vector<uint8_t> data;
  };
  int IdOf(RTPExtensionType type) const {
    return extension_map_ ? extension_map_->GetId(type) : 0;
  }
  void Rebuild();

  const RtpHeaderExtensionMap* extension_map_ = nullptr;
  bool marker_ = false;
  uint8_t payload_type_ = 0;
  uint16_t sequence_number_ = 0;
  uint32_t timestamp_ = 0;
  uint32_t ssrc_ = 0;
  std::vector<uint32_t> csrcs_;
  std::vector<Extension> extensions_;
  std::vector<uint8_t> payload_bytes_;
  size_t padding_size_ = 0;
  size_t header_size_ = 0;
  std::vector<uint8_t> buffer_;
  bool dirty_ = true;
};

}  // namespace webrtc
