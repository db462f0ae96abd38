#pragma once

#include <cstddef>
#include <cstdint>

namespace rtc {
class BitBuffer;
}

namespace webrtc {
namespace H263 {

// RFC 4629 5.1 payload header, network order:
//    0                   1
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |   RR    |P|V|   PLEN    |PEBIT|
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
constexpr size_t kRfc4629HeaderSize = 2;

struct Rfc4629Header {
  uint8_t rr = 0;     // 5 bits
  uint8_t p = 0;      // picture start: the start code's two zero bytes were left out
  uint8_t v = 0;      // one VRC byte follows
  uint8_t plen = 0;   // 6 bits: bytes of an extra picture header that follows
  uint8_t pebit = 0;  // 3 bits
};

void WriteRfc4629Header(const Rfc4629Header& header, uint8_t out[kRfc4629HeaderSize]);
Rfc4629Header ParseRfc4629Header(const uint8_t data[kRfc4629HeaderSize]);

// ITU-T H.263 5.1.1 to 5.1.3, up to PTYPE bit 9.
enum SourceFormat : uint8_t {
  kForbidden = 0,
  kSubQcif = 1,
  kQcif = 2,
  kCif = 3,
  k4Cif = 4,
  k16Cif = 5,
  kReserved = 6,
  kExtendedPtype = 7,
};

struct PictureHeader {
  uint32_t start_code = 0;  // 22 bits
  uint8_t temporal_reference = 0;
  uint8_t split_screen = 0;
  uint8_t document_camera = 0;
  uint8_t freeze_picture_release = 0;
  uint8_t source_format = 0;
  uint8_t picture_coding_type = 0;  // 0 INTRA, 1 INTER
};

constexpr size_t kPictureHeaderBits = 22 + 8 + 9;

// Reads from the start code on. Returns 0, or -1 (with `header` partly filled and nothing read
// past the buffer) when the buffer ends before PTYPE bit 9.
int ParsePictureHeader(rtc::BitBuffer* buffer, PictureHeader* header);

// Width and height of a listed source format; false for forbidden, reserved and extended.
bool PictureSize(uint8_t source_format, uint16_t* width, uint16_t* height);

}  // namespace H263
}  // namespace webrtc
