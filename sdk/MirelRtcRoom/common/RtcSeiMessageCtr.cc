#include "sdk/MirelRtcRoom/common/RtcSeiMessageCtr.h"

#include <cstring>

#include "sdk/util/RTCLogging.h"

const uint8_t RtcSeiMessageCtr::kKindTag[16] = {0x9d, 0xa7, 0xa7, 0xa7, 0xf8, 0xe6, 0x34, 0xd8,
                                                0x12, 0xeb, 0x88, 0xe4, 0x3c, 0x35, 0x51, 0xc7};

size_t RtcSeiMessageCtr::nalLength(size_t length) {
  const size_t size = length + 16;
  return 4 + 1 + 1 + size / 255 + 1 + 16 + length + 1;
}

void RtcSeiMessageCtr::addSei(const std::vector<uint8_t>& data, int32_t count) {
  if (data.empty() || count <= 0) return;
  // H.265 needs one byte more than H.264; refuse what would not fit either.
  if (nalLength(data.size()) + 1 > kSeiBufferSize) {
    RTCLogWarning("sei message of %zu bytes does not fit in a frame, dropped", data.size());
    return;
  }
  std::lock_guard<std::mutex> lock(mu_);
  datas_.push_back(RtcSeiMsg{data, count});
}

size_t RtcSeiMessageCtr::pendingCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return datas_.size();
}

int32_t RtcSeiMessageCtr::onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType,
                                               bool isKeyframe) {
  std::lock_guard<std::mutex> lock(mu_);
  if (datas_.empty()) return 0;
  RtcSeiMsg& head = datas_.front();
  if (head.count <= 0) {
    datas_.pop_front();
    return 0;
  }
  head.count -= 1;
  int32_t length = 0;
  if (codecType == "H264") {
    length = createH264SEI(buffer, head.data);
  } else if (codecType == "H265") {
    length = createH265SEI(buffer, head.data);
  } else {
    return 0;
  }
  if (length < 0) return 0;
  if (isKeyframe) RTCLogInfo("keyframe add sei, length:%d, count:%d", length, head.count);
  return length;
}

int32_t RtcSeiMessageCtr::createH264SEI(std::span<uint8_t> buffer, const std::vector<uint8_t>& msg) {
  return createSEI(buffer, msg, false);
}

int32_t RtcSeiMessageCtr::createH265SEI(std::span<uint8_t> buffer, const std::vector<uint8_t>& msg) {
  return createSEI(buffer, msg, true);
}

int32_t RtcSeiMessageCtr::createSEI(std::span<uint8_t> buffer, const std::vector<uint8_t>& msg, bool h265) {
  if (msg.empty() || buffer.empty()) return -1;
  const size_t total = nalLength(msg.size()) + (h265 ? 1 : 0);
  if (total > buffer.size()) return -1;
  size_t p = 0;
  const uint8_t startCode[4] = {0, 0, 0, 1};
  std::memcpy(buffer.data(), startCode, 4);
  p = 4;
  if (h265) {
    buffer[p++] = 0x4E;
    buffer[p++] = 0x01;
  } else {
    buffer[p++] = 0x06;
  }
  buffer[p++] = 0x05;
  size_t size = msg.size() + 16;
  while (size >= 255) {
    buffer[p++] = 0xFF;
    size -= 255;
  }
  buffer[p++] = static_cast<uint8_t>(size);
  std::memcpy(buffer.data() + p, kKindTag, 16);
  p += 16;
  std::memcpy(buffer.data() + p, msg.data(), msg.size());
  p += msg.size();
  buffer[p++] = 0x80;
  return static_cast<int32_t>(p);
}

std::optional<std::vector<uint8_t>> RtcSeiMessageCtr::formatNSData(std::span<const uint8_t> data,
                                                                   const std::string& codecType) {
  const std::vector<uint8_t> unchanged(data.begin(), data.end());
  size_t pos = 0;
  if (codecType == "H264") {
    if (data.size() < 17 || data[0] != 0x06 || data[1] != 0x05) return unchanged;
    pos = 2;
  } else if (codecType == "H265") {
    if (data.size() < 17 || data[0] != 0x4E || data[1] != 0x01 || data[2] != 0x05) return unchanged;
    pos = 3;
  } else {
    return std::nullopt;
  }
  size_t size = 0;
  while (true) {
    if (pos >= data.size()) return unchanged;
    const uint8_t b = data[pos];
    size += b;
    if (b != 0xFF) break;
    ++pos;
  }
  // pos is the last size byte.
  if (size <= 16 || data.size() < pos + 1 + size) return unchanged;
  const size_t start = pos + 17;
  return std::vector<uint8_t>(data.begin() + start, data.begin() + start + (size - 16));
}
