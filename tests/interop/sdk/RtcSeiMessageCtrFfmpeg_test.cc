/*
 * Encodes synthetic frames with an SEI payload queued, decodes them again and has ffmpeg parse the
 * same bitstream as an independent check, once for H.264 and once for H.265. A single SessionSei
 * is the delegate of both factories: it passes encoder packets to the message queue and collects
 * the payloads found by the decoder. Encoded images gather in Frames through the encoder's
 * callback. Only after the encoder is released are they decoded and written to a temporary file
 * for ffmpeg.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecSEIProtocol.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoDecoderH265.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH264.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoEncoderH265.h"
#include "platform/media/synthetic_camera.h"
#include "sdk/MirelRtcRoom/common/RtcSeiMessageCtr.h"
#include "tests/integration/engine/video_codec/h264_test_support.h"

// Application SEI through our own encoders, our decoders and ffmpeg's parser: a payload holding
// start-code-like bytes comes out whole and splits no NAL unit.
namespace {

// The session's side of the SEI hooks: the message queue for the encoder, the payload
// extraction for the decoder.
class SessionSei : public MCloudRTCVideoCodecSEIProtocol {
 public:
  // Filled by the test before the first frame is encoded, then used from the encoder hook.
  RtcSeiMessageCtr ctr;
  bool respondsToVideoEncoderPacket() const override { return true; }
  bool respondsToVideoDecoderReceivedSEI() const override { return true; }
  int32_t onVideoEncoderPacket(std::span<uint8_t> buffer, const std::string& codec, bool key) override {
    return ctr.onVideoEncoderPacket(buffer, codec, key);
  }
  void onVideoDecoderReceivedSEI(const std::string& codec, std::span<const uint8_t> data, uint32_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    // An SEI unit from which formatNSData takes no payload is skipped, so received counts
    // application payloads, not SEI units.
    if (auto payload = RtcSeiMessageCtr::formatNSData(data, codec)) received.push_back(*payload);
  }
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> received;
};

// The encoder callback appends under the mutex and signals cv, on which the test waits for the
// full number of images.
struct Frames {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<MCloudRTCEncodedImage> frames;
};

class RtcSeiMessageCtrFfmpegTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RtcSeiMessageCtrFfmpegTest, StartCodeBytesInAPayloadReachOurDecoderAndFfmpegIntact) {
  const std::string codec = GetParam();
  const bool h265 = codec == "H265";
  // Both codecs put an 03 before any byte from 00 to 03 that follows two zeros. This payload needs
  // that three times: 00 00 01 becomes 00 00 03 01, 00 00 03 becomes 00 00 03 03, and 00 00 00 02
  // becomes 00 00 03 00 02.
  const std::vector<uint8_t> payload = {'m', 0x00, 0x00, 0x01, 'x', 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 'z'};
  auto sei = std::make_shared<SessionSei>();
  // The 3 is the number of frames that carry the payload, which both the decoder and the ffmpeg
  // checks below count.
  sei->ctr.addSei(payload, 3);

  MCloudRTCDefaultVideoEncoderFactory encoders;
  MCloudRTCDefaultVideoDecoderFactory decoders;
  encoders.setDelegate(sei);
  decoders.setDelegate(sei);
  auto encoder = encoders.createEncoder({codec, {}});
  auto decoder = decoders.createDecoder({codec, {}});
  ASSERT_TRUE(encoder && decoder);
  Frames out;
  encoder->setCallback([&](const MCloudRTCEncodedImage& f, const std::shared_ptr<MCloudRTCCodecSpecificInfo>&) {
    std::lock_guard<std::mutex> lock(out.mutex);
    out.frames.push_back(f);
    out.cv.notify_all();
    return true;
  });
  MCloudRTCVideoEncoderSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.startBitrate = 500;
  settings.maxFramerate = 30;
  ASSERT_EQ(encoder->startEncodeWithSettings(settings, 1), 0);
  auto camera = platform::media::SyntheticCamera::Create(640, 360);
  constexpr int kFrames = 8;
  for (int i = 0; i < kFrames; ++i) {
    MCloudRTCVideoFrame frame;
    frame.buffer = std::make_shared<MCloudRTCCVPixelBuffer>(camera->NextFrame());
    // Both clocks run at 30 fps: frame 2 gets 66666666 ns and, on the 90 kHz RTP clock, 6000.
    frame.timeStampNs = int64_t{i} * 33333333;
    frame.timeStamp = i * 3000;
    ASSERT_EQ(encoder->encode(frame, nullptr, {}), 0);
  }
  {
    std::unique_lock<std::mutex> lock(out.mutex);
    // The predicate also counts images that came before the wait began. Every input frame must
    // give an image, so a dropped one ends in a timeout here.
    ASSERT_TRUE(out.cv.wait_for(lock, std::chrono::seconds(20), [&] { return out.frames.size() >= kFrames; }));
  }
  // From here on out.frames is read without its mutex, which relies on the encoder making no more
  // callbacks.
  encoder->releaseEncoder();

  // Our decoder hands every SEI unit over; the session reads the payload back whole.
  decoder->setCallback([](const MCloudRTCVideoFrame&) {});
  ASSERT_EQ(decoder->startDecodeWithNumberOfCores(1), 0);
  for (const auto& f : out.frames) decoder->decode(f, false, nullptr, 0);
  decoder->releaseDecoder();
  {
    std::lock_guard<std::mutex> lock(sei->mutex);
    ASSERT_EQ(sei->received.size(), 3u);
    for (const auto& r : sei->received) EXPECT_EQ(r, payload);
  }

  // ffmpeg's parser splits the stream at start codes without reading the escapes first: it finds
  // the same units (one SEI in each of the first three frames, no stray unit), and the SEI reads
  // back as our kind tag and the payload.
  char name[] = "/tmp/mrtc_sei_XXXXXX";
  // mkstemp fills in the name and creates the file. Its descriptor is closed at once because the
  // stream below opens the file by name.
  close(mkstemp(name));
  {
    // The inner block closes the stream, and so flushes it, before ffmpeg reads the file.
    std::ofstream file(name, std::ios::binary);
    for (const auto& f : out.frames) file.write(reinterpret_cast<const char*>(f.buffer->data()), f.buffer->size());
  }
  const std::string input = std::string(" -f ") + (h265 ? "hevc" : "h264") + " -i " + name;
  // trace_headers logs each parsed syntax element to stderr, hence the redirection. The second run
  // really decodes and prints errors only, so its output must be empty.
  const std::string trace =
      mrtc_test::RunCommand("ffmpeg -hide_banner" + input + " -c copy -bsf:v trace_headers -f null - 2>&1");
  const std::string errors = mrtc_test::RunCommand("ffmpeg -v error" + input + " -f null - 2>&1");
  // Removed before the checks, so a failed assertion leaves no file behind.
  unlink(name);
  EXPECT_EQ(errors, "");
  std::vector<int> types;
  std::vector<int> user_data;
  std::istringstream lines(trace);
  std::string line;
  // A trace line such as "nal_unit_type 00110 = 6" yields 6, and "user_data_payload_byte[0]
  // 01101101 = 109" yields 109, the letter m. UUID bytes are matched as well because the kind tag
  // starts there.
  const std::regex type_line(R"(\bnal_unit_type\s+[01]+ = (\d+))");
  const std::regex byte_line(R"(\b(uuid_iso_iec_11578|user_data_payload_byte)\[\d+\]\s+[01]+ = (\d+))");
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, type_line)) types.push_back(std::stoi(m[1]));
    if (std::regex_search(line, m, byte_line)) user_data.push_back(std::stoi(m[2]));
  }
  const int sei_type = h265 ? 39 : 6;
  EXPECT_EQ(std::count(types.begin(), types.end(), sei_type), 3) << trace.substr(0, 4000);
  for (int t : types) {
    // Parameter sets, SEI, IDR and ordinary slices are allowed. Had the payload been split at its
    // 00 00 01, the next unit would start with 'x' (0x78), which reads as type 24 in H.264 and 60
    // in H.265, and neither is listed.
    const bool known = h265 ? (t >= 32 && t <= 34) || t == 39 || t == 19 || t == 20 || t == 1 || t == 0
                            : t == 7 || t == 8 || t == 6 || t == 5 || t == 1;
    EXPECT_TRUE(known) << "unexpected NAL unit type " << t;
  }
  std::vector<int> expected(std::begin(RtcSeiMessageCtr::kKindTag), std::end(RtcSeiMessageCtr::kKindTag));
  expected.insert(expected.end(), payload.begin(), payload.end());
  // This must hold before the next line, which takes the first expected.size() elements. Only the
  // first copy is compared byte by byte.
  ASSERT_EQ(user_data.size(), expected.size() * 3);
  EXPECT_EQ(std::vector<int>(user_data.begin(), user_data.begin() + expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RtcSeiMessageCtrFfmpegTest, ::testing::Values("H264", "H265"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
