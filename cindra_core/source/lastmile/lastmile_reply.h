#pragma once

// Probe reply datagram (server to client), numbers big-endian; other bytes are not read:
//
//   12 version(2)  16 type(1)  18 prob(2)  20 ack seq(2)  24 ackts(4)  28 sendts(4)
//   32 client address as seen(4)  36 client port as seen(2)         (40 bytes at least)

#include <cstddef>
#include <cstdint>
#include <optional>

struct LastmileReply {
  static constexpr size_t kMinSize = 40;
  static constexpr uint8_t kTypeData = 2;
  static constexpr uint8_t kTypeAck = 3;

  uint16_t version = 0;
  uint8_t type = 0;
  uint16_t prob = 0;
  uint16_t ack_seq = 0;
  uint32_t ackts = 0;
  uint32_t sendts = 0;
  uint32_t address = 0;
  uint16_t port = 0;

  static std::optional<LastmileReply> Parse(const uint8_t* data, size_t size);
};

// Probe datagram header (client to server), 64 bytes, big-endian:
//   0 "MRTC"  4 token(8)  12 version(2)=1  14 sequence(2)  16 type(1)=0  17 window s(1)
//   18 reserved(2)  20 send time ms(4)  24 uplink kbps(4)  28 downlink kbps(4)  32 reserved(32)
struct LastmileProbeHeader {
  static constexpr size_t kSize = 64;
  static void Write(uint8_t* out, uint64_t token, uint16_t seq, uint8_t window_s, uint32_t send_ms,
                    uint32_t uplink, uint32_t downlink);
};
