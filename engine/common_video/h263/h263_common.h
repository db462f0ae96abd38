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

// ITU-T H.263 5.1.1 to 5.1.3, up to PTYPE bit 9, and for an extended PTYPE the PLUSPTYPE of
// 5.1.4 (UFEP, OPPTYPE, MPPTYPE) and the custom picture format of 5.1.5 to 5.1.7.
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

// OPPTYPE bits 1 to 3 use the same numbers, with 6 as a custom format.
constexpr uint8_t kCustomSourceFormat = 6;

// MPPTYPE bits 1 to 3.
enum PlusPictureType : uint8_t {
  kPictureI = 0,
  kPictureP = 1,
  kPictureImprovedPb = 2,
  kPictureB = 3,
  kPictureEi = 4,
  kPictureEp = 5,
};

struct PictureHeader {
  uint32_t start_code = 0;  // 22 bits
  uint8_t temporal_reference = 0;
  uint8_t split_screen = 0;
  uint8_t document_camera = 0;
  uint8_t freeze_picture_release = 0;
  uint8_t source_format = 0;
  uint8_t picture_coding_type = 0;  // 0 INTRA, 1 INTER; without PLUSPTYPE only
  // PLUSPTYPE, present when source_format is kExtendedPtype.
  bool plus_ptype = false;
  uint8_t ufep = 0;                 // 1: OPPTYPE present
  uint8_t plus_source_format = 0;   // OPPTYPE bits 1 to 3, when ufep is 1
  uint8_t custom_pcf = 0;
  uint8_t plus_picture_type = 0;    // MPPTYPE bits 1 to 3
  uint8_t cpm = 0;
  uint16_t custom_width = 0;        // CPFMT, for a custom source format
  uint16_t custom_height = 0;

  // INTRA (or an I picture): the frame refers to no other.
  bool IsIntra() const { return plus_ptype ? plus_picture_type == kPictureI : picture_coding_type == 0; }
  // The picture size the header tells; false when it tells none (forbidden or reserved formats,
  // or a PLUSPTYPE without OPPTYPE, whose size is that of an earlier picture).
  bool Size(uint16_t* width, uint16_t* height) const;
};

constexpr size_t kPictureHeaderBits = 22 + 8 + 9;

// Reads from the start code on. Returns 0, or -1 (with `header` partly filled and nothing read
// past the buffer) when the buffer ends before the picture type is known: PTYPE bit 9, or for
// PLUSPTYPE the end of MPPTYPE. A custom format cut short leaves its size at 0.
int ParsePictureHeader(rtc::BitBuffer* buffer, PictureHeader* header);

// Width and height of a listed source format; false for forbidden, reserved and extended.
bool PictureSize(uint8_t source_format, uint16_t* width, uint16_t* height);

}  // namespace H263
}  // namespace webrtc
