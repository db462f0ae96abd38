/*
 * Shared helpers for the codec tests: they build camera frames and SEI units, collect what
 * encoders put out and run command-line tools. EncodedSink and TestSeiDelegate are called by the
 * codecs, possibly on another thread, so both guard their records with a mutex, and a test waits
 * on the sink before reading them. The delegate writes its SEI on the encoder side and records
 * what it receives on the decoder side.
 */
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"
#include "platform/media/synthetic_camera.h"

namespace mrtc_test {

// The session core's user-data SEI kind tag.
inline constexpr uint8_t kSeiUuid[16] = {0x9d, 0xa7, 0xa7, 0xa7, 0xf8, 0xe6, 0x34, 0xd8,
                                         0x12, 0xeb, 0x88, 0xe4, 0x3c, 0x35, 0x51, 0xc7};

// One H.264 user-data-unregistered SEI NAL unit with its start code.
inline std::vector<uint8_t> MakeH264Sei(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> nal = {0, 0, 0, 1, 0x06, 0x05};
  size_t size = payload.size() + 16;
  // The size is coded as a run of 0xFF bytes and a last byte below 255: 300 becomes FF 2D, and
  // exactly 255 becomes FF 00, so the test must be >=.
  while (size >= 255) {
    nal.push_back(0xFF);
    size -= 255;
  }
  nal.push_back(static_cast<uint8_t>(size));
  nal.insert(nal.end(), kSeiUuid, kSeiUuid + 16);
  // The payload goes in unescaped, so it must not hold two zero bytes followed by a byte of 3 or
  // less. Plain text never does.
  nal.insert(nal.end(), payload.begin(), payload.end());
  nal.push_back(0x80);
  return nal;
}

// The same as an H.265 prefix SEI (NAL type 39).
inline std::vector<uint8_t> MakeH265Sei(const std::vector<uint8_t>& payload) {
  auto h264 = MakeH264Sei(payload);
  std::vector<uint8_t> nal = {0, 0, 0, 1, 0x4E, 0x01};
  // Skipping five bytes drops the start code and the one-byte H.264 header; from the payload type
  // on, both codecs use the same layout.
  nal.insert(nal.end(), h264.begin() + 5, h264.end());
  return nal;
}

// Writes an SEI (of the codec asked) into the frames whose output index is in `frames`; records what it saw.
class TestSeiDelegate : public MCloudRTCVideoCodecSEIProtocol {
 public:
  std::set<int> frames;
  int32_t override_count = 0;  // when not 0, returned instead of the real length
  bool responds = true;

  bool respondsToVideoEncoderPacket() const override { return responds; }
  bool respondsToVideoDecoderReceivedSEI() const override { return responds; }
  int32_t onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codecType,
                               bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    const int index = calls++;
    buffer_size = buffer.size();
    codec = codecType;
    // For a frame not listed nothing is written, and a nonzero override_count still claims that
    // many bytes.
    if (!frames.count(index)) return override_count;
    const std::string text = "frame " + std::to_string(index);
    const std::vector<uint8_t> payload(text.begin(), text.end());
    auto sei = codecType == "H265" ? MakeH265Sei(payload) : MakeH264Sei(payload);
    // The buffer's size is not checked, so the SEI has to fit; for "frame 0" in H.264 it is 31
    // bytes.
    std::copy(sei.begin(), sei.end(), buffer.begin());
    return override_count != 0 ? override_count : static_cast<int32_t>(sei.size());
  }
  void onVideoDecoderReceivedSEI(const std::string&, std::span<const uint8_t> data,
                                 uint32_t ssrc) override {
    std::lock_guard<std::mutex> lock(mutex);
    received.emplace_back(data.begin(), data.end());
    received_ssrcs.push_back(ssrc);
  }

  std::mutex mutex;
  int calls = 0;
  size_t buffer_size = 0;
  std::string codec;
  std::vector<std::vector<uint8_t>> received;
  std::vector<uint32_t> received_ssrcs;
};

// Collects an encoder's output frames.
struct EncodedSink {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<MCloudRTCEncodedImage> frames;

  // The returned callback points at this sink, which must stay in place while the encoder can
  // still call it.
  MCloudRTCVideoEncoderCallback Callback() {
    return [this](const MCloudRTCEncodedImage& f, const std::shared_ptr<MCloudRTCCodecSpecificInfo>&) {
      std::lock_guard<std::mutex> lock(mutex);
      frames.push_back(f);
      cv.notify_all();
      return true;
    };
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return frames.size() >= n; });
  }
};

inline MCloudRTCVideoFrame MakeFrame(std::shared_ptr<platform::media::PixelBuffer> pixels,
                                     int index, int fps = 30) {
  MCloudRTCVideoFrame frame;
  frame.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(std::move(pixels));
  // Widening before the multiplication matters, since 3 * 1000000000 no longer fits in 32 bits.
  // Index 4 at 30 fps gives 133333333 ns and a 90 kHz timestamp of 12000.
  frame.timeStampNs = static_cast<int64_t>(index) * 1000000000 / fps;
  frame.timeStamp = index * (90000 / fps);
  return frame;
}

// Returns what the command wrote to stdout, or an empty string if it could not be started. The
// exit status is dropped, so callers judge by the text.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace mrtc_test
