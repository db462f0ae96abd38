/*
 * Connects two peer connections on loopback and sends synthetic camera pictures from one to the
 * other with each video codec. MakeChannel builds a video channel for each side on the default
 * codec factories, a capture thread feeds the sender's channel, and CounterSink notes what the
 * receiver shows. The channels have to be attached at fixed points of the offer and answer
 * exchange. A second test first sets the clock offset from a small local time server and then
 * waits for the end-to-end delay in the receiver's statistics.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/media/engine/video_media_channel.h"
#include "engine/rtc_base/field_trial.h"
#include "engine/rtc_base/native_setting.h"
#include "engine/rtc_base/sntp_packet.h"
#include "engine/rtc_base/time_utils.h"
#include "engine/pc/media_session.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoDecoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCDefaultVideoEncoderFactory.h"
#include "engine/sdk/components/video_codec/MCloudRTCVideoCodecFactoryAdapters.h"
#include "platform/dispatch/clock.h"
#include "platform/media/synthetic_camera.h"
#include "support/engine_peer.h"

// The H.264 and H.265 video paths plugged into two of our own peer connections on loopback.
namespace {

using test_support::EnginePeer;

// Frames may arrive on another thread while the test polls, so both fields are atomic. A picture
// whose counter cannot be read is still counted but leaves last_counter as it was.
class CounterSink : public webrtc::VideoSinkInterface {
 public:
  void OnFrame(const webrtc::VideoFrame& f) override {
    if (auto c = platform::media::SyntheticCamera::ReadCounter(*f.buffer)) last_counter = *c;
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<uint32_t> last_counter{0};
};

// Codecs for the negotiated format from the default factories, as the peer connection factory
// gets them.
std::shared_ptr<cricket::VideoMediaChannel> MakeChannel(webrtc::PeerConnectionFactory& factory,
                                                        webrtc::VideoSinkInterface* sink) {
  // The lambdas below hold these adapters by shared pointer, so the factories stay alive as long
  // as the channel can still ask for a codec.
  auto encoders = std::make_shared<MCloudRTCVideoEncoderFactoryAdapter>(
      std::make_shared<MCloudRTCDefaultVideoEncoderFactory>());
  auto decoders = std::make_shared<MCloudRTCVideoDecoderFactoryAdapter>(
      std::make_shared<MCloudRTCDefaultVideoDecoderFactory>());
  return cricket::VideoMediaChannel::Create(
      factory.network_thread(),
      cricket::VideoMediaChannel::FormatEncoderFactory(
          [encoders](const webrtc::SdpVideoFormat& f) { return encoders->CreateVideoEncoder(f); }),
      cricket::VideoMediaChannel::FormatDecoderFactory(
          [decoders](const webrtc::SdpVideoFormat& f) { return decoders->CreateVideoDecoder(f); }),
      sink);
}

// A one-shot SNTP server on 127.0.0.1 whose clock runs `offset_ms` ahead of ours.
class LocalSntpServer {
 public:
  explicit LocalSntpServer(int64_t offset_ms) : offset_ms_(offset_ms) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one, and getsockname reads it back. This
    // is done before the thread starts, so port() is right once the constructor returns.
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      uint8_t buf[64];
      sockaddr_in from{};
      socklen_t from_len = sizeof(from);
      const ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      // An SNTP message is at least 48 bytes long. This also ends the thread when the socket is
      // shut down before a request comes.
      if (n < 48) return;
      uint8_t reply[48] = {0x1C, 1};  // version 3, server, stratum 1
      // Copying the client's transmit time into the originate field lets the client match the
      // reply to its request.
      std::copy(buf + 40, buf + 48, reply + 24);  // originate = the request's transmit time
      const auto ts = webrtc::UnixMsToNtpTimestamp(platform::dispatch::RealClock()->WallTimeMillis() + offset_ms_);
      for (int i = 0; i < 4; ++i) {
        // Seconds and fraction are sent high byte first: the shift runs 24, 16, 8, 0.
        reply[40 + i] = static_cast<uint8_t>(ts.seconds >> (24 - 8 * i));
        reply[44 + i] = static_cast<uint8_t>(ts.fraction >> (24 - 8 * i));
      }
      sendto(fd_, reply, sizeof(reply), 0, reinterpret_cast<sockaddr*>(&from), from_len);
    });
  }
  ~LocalSntpServer() {
    // The shutdown wakes a receive that is still waiting, without which join could block for ever.
    // The descriptor is closed only after the join, so the thread never works on one that is gone.
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }

 private:
  int64_t offset_ms_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// Returns the value from the first report whose id ends in "_recv", or null if there is none or it
// lacks the name. The pointer leads into the static reports, so it is good only until the next
// call on the same thread.
const std::string* ReceiverValue(const cricket::VideoMediaChannel& channel, const std::string& name) {
  static thread_local webrtc::StatsReports reports;
  reports = channel.GetLegacyStats(static_cast<double>(rtc::TimeMillis()));
  for (const auto& r : reports) {
    if (r.id.ends_with("_recv")) return r.Find(name);
  }
  return nullptr;
}

// Only the codec under test (and its RTX).
std::vector<cricket::Codec> CodecsOf(const std::string& name) {
  std::vector<cricket::Codec> codecs;
  const auto all = webrtc::MediaSessionDescriptionFactory::DefaultVideoCodecs();
  for (const auto& c : all) {
    if (c.Is(name)) {
      codecs.push_back(c);
      for (const auto& r : all) {
        // An RTX entry names the codec it resends for in "apt": for a codec with id 102 the entry
        // with apt=102 is taken along.
        if (r.Is("rtx") && r.GetParam("apt") == std::to_string(c.id)) codecs.push_back(r);
      }
    }
  }
  return codecs;
}

class VideoPeerConnectionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(VideoPeerConnectionTest, FramesFlowBetweenTwoPeerConnections) {
  // Each codec name in the suite below runs this whole exchange with fresh peers.
  CounterSink sink_a, sink_b;  // before the peers: their streams draw into the sinks until they end
  auto factory = webrtc::PeerConnectionFactory::Create();
  auto a = std::make_unique<EnginePeer>(factory);
  auto b = std::make_unique<EnginePeer>(factory);
  auto ta = a->pc().AddTransceiver("video");
  ASSERT_TRUE(ta);
  // Only the codec under test (and its RTX) is offered.
  std::vector<cricket::Codec> codecs;
  const auto all = webrtc::MediaSessionDescriptionFactory::DefaultVideoCodecs();
  for (const auto& c : all) {
    if (c.Is(GetParam())) {
      codecs.push_back(c);
      for (const auto& r : all) {
        if (r.Is("rtx") && r.GetParam("apt") == std::to_string(c.id)) codecs.push_back(r);
      }
    }
  }
  ASSERT_FALSE(codecs.empty());
  ta->SetCodecPreferences(codecs);
  auto ca = MakeChannel(*factory, &sink_a);
  ta->SetMediaChannel(ca);
  // The codec preferences and the channel are set before this call because the offer is built from
  // the transceiver.
  std::string offer = a->MakeLocal(true);
  ASSERT_FALSE(offer.empty()) << a->error;
  ASSERT_TRUE(b->SetRemote(webrtc::SdpType::kOffer, offer)) << b->error;
  // Peer b has no video transceiver until the offer is applied, so its channel can be attached
  // only now, and it must be there before the answer is made.
  auto cb = MakeChannel(*factory, &sink_b);
  for (auto& t : b->pc().GetTransceivers()) {
    if (t->media_type() == "video") t->SetMediaChannel(cb);
  }
  std::string answer = b->MakeLocal(false);
  ASSERT_FALSE(answer.empty()) << b->error;
  ASSERT_TRUE(a->SetRemote(webrtc::SdpType::kAnswer, answer)) << a->error;
  ASSERT_TRUE(a->WaitConnected());
  ASSERT_TRUE(b->WaitConnected());

  std::atomic<bool> stop{false};
  std::thread capture([&] {
    auto camera = platform::media::SyntheticCamera::Create(640, 360);
    while (!stop) {
      webrtc::VideoFrame f;
      f.buffer = camera->NextFrame();
      f.render_time_ms = rtc::TimeMillis();
      // RTP video time runs at 90 kHz, so milliseconds are multiplied by 90; the cast lets the
      // value wrap at 32 bits.
      f.timestamp_rtp = static_cast<uint32_t>(f.render_time_ms * 90);
      ca->OnFrame(f);
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
  });
  const bool got = b->Wait([&] { return sink_b.frames >= 20; });
  // The thread is joined before the first ASSERT that could leave the test, because destroying a
  // std::thread that is still joinable ends the process.
  stop = true;
  capture.join();
  auto send = ca->GetSendStats();
  auto recv = cb->GetReceiveStats();
  ASSERT_TRUE(send);
  EXPECT_TRUE(got) << "sent " << send->packets_sent << ", received "
                   << (recv ? recv->packets_received : 0);
  // The counter starts at 0, as does the value in the sink, so anything above 0 proves that a
  // later picture was decoded and could be read.
  EXPECT_GT(sink_b.last_counter.load(), 0u);
  EXPECT_EQ(send->codec_name, GetParam());
  ASSERT_TRUE(recv);
  EXPECT_EQ(recv->codec_name, GetParam());
}

// The last argument names each test after its codec, such as H265, in place of an index.
INSTANTIATE_TEST_SUITE_P(Codecs, VideoPeerConnectionTest, ::testing::Values("H264", "H265", "H263", "JPEG"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

// With the clock synchronised and the media-path switches on, the sender's timestamp-sync SEI
// packets reach the receiver, which reports the end-to-end delay; H.264 still flows.
TEST(VideoPeerConnectionEndToEndTest, DelayReachesTheReceiverStatsWhenTheNtpOffsetIsKnown) {
  // The media-path switches on as well: smooth render (player mode), B-frame timing, a base
  // delay and the high-bandwidth, high-loss network mode.
  webrtc::field_trial::InitFieldTrialsFromString(
      "MRTC.Extension.Sli/Enabled/MRTC.Instance.Player/Enabled/MRTC.Player.BFrame/Enabled/"
      "MRTC.Player.BaseDelay/100/MRTC.Network.Detection.Mode/1/");
  // An offset left by an earlier test would hide a failed sync, so it is cleared first.
  webrtc::ResetNtpTimeOffsetForTesting();
  {
    // The server is needed for one request only; leaving the scope joins its thread.
    LocalSntpServer server(5000);
    webrtc::SetNtpServer("127.0.0.1", server.port());
    ASSERT_NE(webrtc::SyncNtpTimeOffset(), -1);
  }
  // The tolerance of 100 ms leaves room for the exchange itself.
  EXPECT_NEAR(static_cast<double>(webrtc::GetNtpTimeOffsetMs()), 5000.0, 100.0);
  CounterSink sink_a, sink_b;  // before the peers: their streams draw into the sinks until they end
  auto factory = webrtc::PeerConnectionFactory::Create();
  auto a = std::make_unique<EnginePeer>(factory);
  auto b = std::make_unique<EnginePeer>(factory);
  auto ta = a->pc().AddTransceiver("video");
  ASSERT_TRUE(ta);
  ta->SetCodecPreferences(CodecsOf("H264"));
  auto ca = MakeChannel(*factory, &sink_a);
  ta->SetMediaChannel(ca);
  std::string offer = a->MakeLocal(true);
  ASSERT_TRUE(b->SetRemote(webrtc::SdpType::kOffer, offer)) << b->error;
  auto cb = MakeChannel(*factory, &sink_b);
  for (auto& t : b->pc().GetTransceivers()) {
    if (t->media_type() == "video") t->SetMediaChannel(cb);
  }
  std::string answer = b->MakeLocal(false);
  ASSERT_TRUE(a->SetRemote(webrtc::SdpType::kAnswer, answer)) << a->error;
  ASSERT_TRUE(a->WaitConnected());
  ASSERT_TRUE(b->WaitConnected());

  std::atomic<bool> stop{false};
  std::thread capture([&] {
    auto camera = platform::media::SyntheticCamera::Create(640, 360);
    while (!stop) {
      webrtc::VideoFrame f;
      f.buffer = camera->NextFrame();
      f.render_time_ms = rtc::TimeMillis();
      f.timestamp_rtp = static_cast<uint32_t>(f.render_time_ms * 90);
      ca->OnFrame(f);
      // At 15 ms a frame, 30 frames take about half a second, so the time-carrying ones come soon
      // enough for the wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  // Every 30th delta frame carries the time; the first fetches the offset on each side.
  const bool got = b->Wait([&] { return ReceiverValue(*cb, "googEndToEndTime") != nullptr; });
  stop = true;
  capture.join();
  // Trials and offset are put back before the ASSERT, so a failure here does not carry them into
  // later tests.
  webrtc::field_trial::InitFieldTrialsFromString("");
  webrtc::ResetNtpTimeOffsetForTesting();
  ASSERT_TRUE(got) << "frames " << sink_b.frames.load();
  // This asks for the statistics again, so the delay may be newer than the one that ended the
  // wait.
  const int64_t delay = std::stoll(*ReceiverValue(*cb, "googEndToEndTime"));
  EXPECT_GT(delay, 0);
  EXPECT_LT(delay, 2000);  // same clock on both ends: only the path and the render offset
  // With the time on every 30th delta frame and the first used up by fetching the offset, a delay
  // is not expected before some 60 frames have passed.
  EXPECT_GT(sink_b.frames.load(), 60);
  EXPECT_EQ(*ReceiverValue(*cb, "watchSource"), "0");  // a client's own record never shows
}

}  // namespace
