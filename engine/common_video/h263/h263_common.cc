#include "engine/common_video/h263/h263_common.h"

#include "engine/rtc_base/bit_buffer.h"

namespace webrtc {
namespace H263 {

void WriteRfc4629Header(const Rfc4629Header& header, uint8_t out[kRfc4629HeaderSize]) {
  const uint16_t value = static_cast<uint16_t>(
      ((header.rr & 0x1F) << 11) | ((header.p & 1) << 10) | ((header.v & 1) << 9) |
      ((header.plen & 0x3F) << 3) | (header.pebit & 0x07));
  out[0] = static_cast<uint8_t>(value >> 8);
  out[1] = static_cast<uint8_t>(value & 0xFF);
}

Rfc4629Header ParseRfc4629Header(const uint8_t data[kRfc4629HeaderSize]) {
  const uint16_t value = static_cast<uint16_t>((data[0] << 8) | data[1]);
  Rfc4629Header header;
  header.rr = (value >> 11) & 0x1F;
  header.p = (value >> 10) & 1;
  header.v = (value >> 9) & 1;
  header.plen = (value >> 3) & 0x3F;
  header.pebit = value & 0x07;
  return header;
}

int ParsePictureHeader(rtc::BitBuffer* buffer, PictureHeader* header) {
  if (buffer->RemainingBitCount() < kPictureHeaderBits - 1) return -1;
  uint32_t value;
  buffer->ReadBits(&header->start_code, 22);
  buffer->ReadBits(&value, 8);
  header->temporal_reference = static_cast<uint8_t>(value);
  buffer->ConsumeBits(2);  // PTYPE bits 1 and 2: always 1 and 0
  buffer->ReadBits(&value, 1);
  header->split_screen = static_cast<uint8_t>(value);
  buffer->ReadBits(&value, 1);
  header->document_camera = static_cast<uint8_t>(value);
  buffer->ReadBits(&value, 1);
  header->freeze_picture_release = static_cast<uint8_t>(value);
  buffer->ReadBits(&value, 3);
  header->source_format = static_cast<uint8_t>(value);
  if (header->source_format != kExtendedPtype) {
    if (!buffer->ReadBits(&value, 1)) return -1;
    header->picture_coding_type = static_cast<uint8_t>(value);
    return 0;
  }
  // 5.1.4 PLUSPTYPE: UFEP (3), OPPTYPE (18, when UFEP is 001), MPPTYPE (9).
  header->plus_ptype = true;
  if (!buffer->ReadBits(&value, 3)) return -1;
  header->ufep = static_cast<uint8_t>(value);
  if (header->ufep == 1) {
    if (!buffer->ReadBits(&value, 3)) return -1;
    header->plus_source_format = static_cast<uint8_t>(value);
    if (!buffer->ReadBits(&value, 1)) return -1;
    header->custom_pcf = static_cast<uint8_t>(value);
    if (!buffer->ConsumeBits(14)) return -1;  // the optional modes and the 1000 marker
  }
  if (!buffer->ReadBits(&value, 3)) return -1;
  header->plus_picture_type = static_cast<uint8_t>(value);
  if (!buffer->ConsumeBits(6)) return -1;  // RPR, RRU, rounding type, 001
  // 5.1.5 CPM and 5.1.6 PSBI, then 5.1.7 CPFMT for a custom format:
  // pixel aspect ratio (4), PWI (9, width = (PWI + 1) * 4), 1, PHI (9, height = PHI * 4).
  if (!buffer->ReadBits(&value, 1)) return 0;
  header->cpm = static_cast<uint8_t>(value);
  if (header->cpm && !buffer->ConsumeBits(2)) return 0;
  if (header->ufep == 1 && header->plus_source_format == kCustomSourceFormat) {
    uint32_t pwi, marker, phi;
    if (!buffer->ConsumeBits(4) || !buffer->ReadBits(&pwi, 9) || !buffer->ReadBits(&marker, 1) ||
        !buffer->ReadBits(&phi, 9)) {
      return 0;
    }
    header->custom_width = static_cast<uint16_t>((pwi + 1) * 4);
    header->custom_height = static_cast<uint16_t>(phi * 4);
  }
  return 0;
}

bool PictureHeader::Size(uint16_t* width, uint16_t* height) const {
  if (!plus_ptype) return PictureSize(source_format, width, height);
  if (ufep != 1) return false;
  if (plus_source_format == kCustomSourceFormat) {
    if (custom_width == 0 || custom_height == 0) return false;
    *width = custom_width;
    *height = custom_height;
    return true;
  }
  return PictureSize(plus_source_format, width, height);
}

bool PictureSize(uint8_t source_format, uint16_t* width, uint16_t* height) {
  switch (source_format) {
    case kSubQcif:
      *width = 128, *height = 96;
      return true;
    case kQcif:
      *width = 176, *height = 144;
      return true;
    case kCif:
      *width = 352, *height = 288;
      return true;
    case k4Cif:
      *width = 704, *height = 576;
      return true;
    case k16Cif:
      *width = 1408, *height = 1152;
      return true;
    default:
      return false;
  }
}

}  // namespace H263
}  // namespace webrtc
