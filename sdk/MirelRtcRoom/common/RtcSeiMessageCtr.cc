#include "sdk/MirelRtcRoom/common/RtcSeiMessageCtr.h"

#include <cstring>

#include "sdk/util/RTCLogging.h"

const uint8_t RtcSeiMessageCtr::kKindTag[16] = {0x9d, 0xa7, 0xa7, 0xa7, 0xf8, 0xe6, 0x34, 0xd8,
                                                0x12, 0xeb, 0x88, 0xe4, 0x3c, 0x35, 0x51, 0xc7};

namespace {

// The SEI message after the NAL header, before emulation prevention: payload type 5, the size,
// the kind tag, the payload and the stop bit.
std::vector<uint8_t> SeiRbsp(const std::vector<uint8_t>& msg) {
  std::vector<uint8_t> rbsp;
  rbsp.reserve(msg.size() + 24);
  rbsp.push_back(0x05);
  size_t size = msg.size() + 16;
  while (size >= 255) {
    rbsp.push_back(0xFF);
    size -= 255;
  }
  rbsp.push_back(static_cast<uint8_t>(size));
  rbsp.insert(rbsp.end(), RtcSeiMessageCtr::kKindTag, RtcSeiMessageCtr::kKindTag + 16);
  rbsp.insert(rbsp.end(), msg.begin(), msg.end());
  rbsp.push_back(0x80);
  return rbsp;
}

// H.264 7.4.1 / H.265 7.4.2: after two zero bytes, a byte of 0 to 3 gets an 03 before it, so that
// no start code appears inside the unit.
std::vector<uint8_t> EscapeRbsp(const std::vector<uint8_t>& rbsp) {
  std::vector<uint8_t> out;
  out.reserve(rbsp.size() + rbsp.size() / 2);
  int zeros = 0;
  for (uint8_t b : rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(0x03);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The reverse: every 03 that follows two zero bytes is dropped.
std::vector<uint8_t> UnescapeRbsp(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size());
  int zeros = 0;
  for (uint8_t b : data) {
    if (zeros >= 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace

size_t RtcSeiMessageCtr::nalLength(const std::vector<uint8_t>& msg) {
  return 4 + 1 + EscapeRbsp(SeiRbsp(msg)).size();
}

void RtcSeiMessageCtr::addSei(const std::vector<uint8_t>& data, int32_t count) {
  if (data.empty() || count <= 0) return;
  // H.265 needs one byte more than H.264; refuse what would not fit either.
  if (nalLength(data) + 1 > kSeiBufferSize) {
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
  const std::vector<uint8_t> escaped = EscapeRbsp(SeiRbsp(msg));
  const std::vector<uint8_t> head = h265 ? std::vector<uint8_t>{0, 0, 0, 1, 0x4E, 0x01}
                                         : std::vector<uint8_t>{0, 0, 0, 1, 0x06};
  const size_t total = head.size() + escaped.size();
  if (total > buffer.size()) return -1;
  std::memcpy(buffer.data(), head.data(), head.size());
  std::memcpy(buffer.data() + head.size(), escaped.data(), escaped.size());
  return static_cast<int32_t>(total);
}

std::optional<std::vector<uint8_t>> RtcSeiMessageCtr::formatNSData(std::span<const uint8_t> data,
                                                                   const std::string& codecType) {
  const std::vector<uint8_t> unchanged(data.begin(), data.end());
  size_t header = 0;
  if (codecType == "H264") {
    if (data.size() < 17 || data[0] != 0x06 || data[1] != 0x05) return unchanged;
    header = 1;
  } else if (codecType == "H265") {
    if (data.size() < 17 || data[0] != 0x4E || data[1] != 0x01 || data[2] != 0x05) return unchanged;
    header = 2;
  } else {
    return std::nullopt;
  }
  // The size and the payload are read without the emulation-prevention bytes; a unit written
  // without them (no 00 00 0x inside) reads as before.
  const std::vector<uint8_t> rbsp = UnescapeRbsp(data.subspan(header));
  data = std::span<const uint8_t>(rbsp);
  size_t pos = 1;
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
