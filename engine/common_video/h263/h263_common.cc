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
  if (buffer->RemainingBitCount() < kPictureHeaderBits) return -1;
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
  buffer->ReadBits(&value, 1);
  header->picture_coding_type = static_cast<uint8_t>(value);
  return 0;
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
