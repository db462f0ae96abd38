#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/pc/minisdp/minisdp_bytes.h"
#include "engine/pc/minisdp/qlv_offer_info.h"
#include "engine/pc/minisdp/sdp_text_model.h"

namespace webrtc {

// True for a STUN-wrapped minisdp message (payload attribute 0x8F03) or a buffer that starts with
// the minisdp magic.
bool IsMiniSdp(const uint8_t* data, size_t length);

// Rebuilds the SDP text and signalling values of a minisdp message, bare or STUN-wrapped, into
// `info`. Returns the bytes consumed, -1 for a short or malformed message, -4 for a check-word
// mismatch (checked only when info->use_check_word is set). Never reads past `length`.
int32_t DecodeMiniSdp(const uint8_t* data, size_t length, QlvOfferInfo* info);

// One decoding of a bare message. Runs on the caller's thread and touches only `info` and new
// records.
class MiniSdpDecoder {
 public:
  explicit MiniSdpDecoder(QlvOfferInfo* info) : info_(info) {}

  int32_t Decode(const uint8_t* data, size_t length);

 private:
  struct RtxGroup {
    uint32_t ssrc = 0;
    std::map<uint8_t, uint8_t> pairs;
  };
  struct CandidateRecord {
    std::string address;
    std::vector<uint16_t> ports;
    int32_t transport = 0;
  };

  bool ReadSection(MiniSdpByteReader& in);
  bool ReadCodecs(MiniSdpByteReader& in, uint8_t count, SdpMedia& media);
  bool ReadExtensionBlock(MiniSdpByteReader& in);
  bool HandleRtx(MiniSdpByteReader value);
  bool HandleCandidates(MiniSdpByteReader value, int32_t transport);
  bool HandleParameterSets(MiniSdpByteReader value);
  bool HandleFrameSize(MiniSdpByteReader value);
  bool HandleExtString(MiniSdpByteReader value);
  void CompleteSections(const std::string& ice_ufrag, const std::string& ice_pwd,
                        const std::string& fingerprint);
  void ApplyVideoParameters(SdpMedia& media) const;

  QlvOfferInfo* info_;
  std::shared_ptr<SdpSession> session_;
  std::string address_;
  bool ipv6_ = false;
  uint8_t flags_ = 0;
  int32_t direction_ = kSdpSendRecv;
  int32_t setup_ = kSdpActpass;
  uint16_t header_port_ = 0;
  std::vector<std::shared_ptr<SdpMedia>> sections_;
  std::map<uint8_t, RtxGroup> rtx_groups_;
  std::vector<CandidateRecord> candidates_;
  std::map<std::string, std::string> parameter_sets_;
  bool has_frame_size_ = false;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

}  // namespace webrtc
