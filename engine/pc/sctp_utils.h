#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/pc/data_channel_interface.h"

namespace webrtc {

// DCEP, the data channel establishment protocol (RFC 8832 section 5), carried with PPID 50.
//
// DATA_CHANNEL_OPEN:
//   0                   1                   2                   3
//   | type = 0x03   | channel type  |            priority           |
//   |                     reliability parameter                     |
//   |         label length          |        protocol length        |
//   | label (label length bytes) ... | protocol (protocol length bytes) ...
//
// DATA_CHANNEL_ACK: a single byte 0x02.
constexpr uint8_t kDcepOpenMessageType = 0x03;
constexpr uint8_t kDcepAckMessageType = 0x02;

struct DataChannelOpenMessage {
  std::string label;
  DataChannelInit config;  // ordered, maxRetransmits / maxRetransmitTime, protocol, priority
};

std::optional<DataChannelOpenMessage> ParseDataChannelOpenMessage(const uint8_t* data, size_t size);
bool IsDataChannelOpenAckMessage(const uint8_t* data, size_t size);
bool IsDataChannelOpenMessage(const uint8_t* data, size_t size);

// False when the label or the protocol does not fit the 16-bit lengths.
bool WriteDataChannelOpenMessage(const std::string& label, const DataChannelInit& config,
                                 std::vector<uint8_t>* out);
std::vector<uint8_t> WriteDataChannelOpenAckMessage();

}  // namespace webrtc
