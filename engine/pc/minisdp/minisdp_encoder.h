#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/pc/minisdp/minisdp_bytes.h"
#include "engine/pc/minisdp/qlv_offer_info.h"
#include "engine/pc/minisdp/sdp_text_model.h"

namespace webrtc {

// The message length written to `output`, or -1 (SDP text rejected), -2 (does not fit in `capacity`
// or in MINISDP_MAX_SIZE), -3 (stream URL over 1200 characters). Wraps the message in STUN when
// info.stun_message_type is not 0.
int32_t EncodeMiniSdp(const QlvOfferInfo& info, uint8_t* output, size_t capacity);
// The same, never wrapped.
int32_t EncodeMiniSdpPayload(const QlvOfferInfo& info, uint8_t* output, size_t capacity);

// One encoding of a QlvOfferInfo into a compact SDP message. Runs on the caller's thread.
class MiniSdpEncoder {
 public:
  MiniSdpEncoder(const QlvOfferInfo& info, uint8_t* output, size_t capacity);

  // The message length, or 0 when the SDP text is not accepted. A length above the capacity or
  // above MINISDP_MAX_SIZE says the message does not fit; nothing is written then.
  size_t Encode();

 private:
  struct RtxGroup {
    uint32_t ssrc = 0;
    std::map<uint8_t, uint8_t> pairs;  // RTX payload type -> associated payload type.
  };

  size_t EncodeShortForm();
  void WriteMedia(const std::string& key, const SdpMedia& media);
  void TakeCandidates(const SdpMedia& media);
  size_t WriteCodecs(const SdpMedia& media);
  void GatherVideoParameters(const SdpCodec& codec);
  void BuildExtensionEntries();
  void AddCandidateEntries(uint8_t type, const std::map<std::string, std::set<uint16_t>>& sets);
  void AddEntry(uint8_t type, const std::vector<uint8_t>& value);
  void WriteStrings(MiniSdpByteWriter& out) const;
  size_t Finish(MiniSdpByteWriter& sections);

  const QlvOfferInfo& info_;
  uint8_t* output_;
  size_t capacity_;
  bool ipv6_ = false;
  uint8_t header_[29] = {};
  uint16_t trailer_ports_[4] = {};
  MiniSdpByteWriter sections_;

  // Candidates are one set for the whole session: the decoder puts every carried candidate on every
  // section, so the header candidate is the session's first udp candidate.
  bool has_first_address_ = false;
  std::string first_address_;
  uint16_t header_port_ = 0;
  int extra_ports_ = 0;
  std::map<std::string, std::set<uint16_t>> tcp_candidates_;
  std::map<std::string, std::set<uint16_t>> udp_candidates_;

  std::map<uint8_t, RtxGroup> rtx_groups_;
  bool rtx_present_ = false;
  std::map<std::string, std::vector<std::vector<std::string>>> parameter_sets_;
  bool has_frame_size_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string fingerprint_;
  std::string ice_ufrag_;
  std::string ice_pwd_;
  std::vector<std::vector<uint8_t>> entries_;
};

}  // namespace webrtc
