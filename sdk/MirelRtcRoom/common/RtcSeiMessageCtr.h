#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One queued application SEI payload and how many more frames carry it.
struct RtcSeiMsg {
  std::vector<uint8_t> data;
  int32_t count = 0;
};

// The queue of outgoing application SEI messages of one session. Messages are added on the
// facade's queue and written into frames on the encoder's thread; one lock serialises the two.
//
// A written NAL unit:
//   00 00 00 01 | 06 (H.264) or 4E 01 (H.265) | 05 | size: FF.. then rest, size = L + 16 |
//   16-byte kind tag | L payload bytes | 80
// Everything after the NAL header carries emulation-prevention bytes (an 03 after 00 00 where
// 00..03 would follow), so that a payload holding 00 00 01 does not split the unit; the size
// counts the payload without them.
class RtcSeiMessageCtr {
 public:
  // The encoder's SEI buffer; longer messages are refused at addSei.
  static constexpr size_t kSeiBufferSize = 1400;
  static const uint8_t kKindTag[16];

  // Ignores an empty payload, a count of 0 or less, and a payload whose NAL unit would not fit in
  // the encoder's SEI buffer.
  void addSei(const std::vector<uint8_t>& data, int32_t count);
  // Writes the head message into `buffer` for one frame; returns the length written (0: none).
  int32_t onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType, bool isKeyframe);
  // Bytes written, -1 when the message is empty or the buffer is too small for the escaped unit.
  static int32_t createH264SEI(std::span<uint8_t> buffer, const std::vector<uint8_t>& msg);
  static int32_t createH265SEI(std::span<uint8_t> buffer, const std::vector<uint8_t>& msg);
  // The payload of a received SEI NAL unit (starting at its header, emulation-prevention bytes
  // still in it); the data unchanged when it is not one of ours, nullopt for an unknown codec.
  static std::optional<std::vector<uint8_t>> formatNSData(std::span<const uint8_t> data, const std::string& codecType);
  // The written NAL unit length of a payload, escapes included (H.264; one more for H.265).
  static size_t nalLength(const std::vector<uint8_t>& msg);

  size_t pendingCount() const;

 private:
  static int32_t createSEI(std::span<uint8_t> buffer, const std::vector<uint8_t>& msg, bool h265);

  mutable std::mutex mu_;
  std::deque<RtcSeiMsg> datas_;
};
