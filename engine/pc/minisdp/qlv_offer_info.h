#pragma once

#include <cstdint>
#include <string>

namespace webrtc {

// What the compact SDP encoder takes and the decoder fills: the SDP text and the signalling values
// that travel beside it. A plain copyable record.
struct QlvOfferInfo {
  uint32_t type = 0;  // Low two bits travel; 2 selects the short form.
  std::string sdp;
  std::string stream_url;  // "webrtc://..."; travels without its first nine characters.
  std::string composite;   // After decoding: address ":" ufrag ":" carried text.
  uint32_t header_value = 0;
  uint16_t transaction_id = 0;
  uint8_t header_flag = 0;
  uint8_t aac_blocks = 1;
  int32_t optional_flag = -1;  // 0 or 1 travels; -1 is absent.
  uint8_t use_check_word = 0;
  uint16_t stun_message_type = 0;  // 0 sends the message bare.
  uint8_t trailer_tag = 0;
  uint16_t trailer_word = 0x2104;
  std::string ext_string;  // At most 8 characters travel.
  uint32_t ext_number = 0;
  uint32_t stun_mask = 0;  // 0 none, 0xFFFFFFFF derived from the payload, else the mask.
};

}  // namespace webrtc
