// Two room facades in one room of the real roomd, each with the synthetic camera and the virtual
// audio device: they see each other join and publish, subscribe, draw each other's video and play
// each other's tone; one leaves, the other hears of it and lets go of its remote view. And a
// headless Chromium page publishing into the room, drawn by a facade.
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/run_loop.h"
#include "platform/foundation/directories.h"
#include "platform/media/audio_hardware.h"
#include "platform/media/virtual_audio_device.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/ui/display_link.h"
#include "platform/ui/view.h"
#include "sdk/MirelRtcRoom/MirelRtcRoomApi.h"
#include "sdk/MirelRtcRoom/model/RtcVideoFrame.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"
#include "sdk/MirelRtcRoom/videoview/RTCVideoViewLocalMedia.h"
#include "support/child_process.h"
#include "support/facade_media.h"
#include "support/chromium_peer.h"
#include "support/netns.h"

namespace {

using namespace std::chrono_literals;
using platform::dispatch::RunLoop;

// What a member sees of the room; main thread.
class Member : public MirelRtcRoomDelegate,
               public RTCRemoteVideoRenderDelegate,
               public RTCRemoteVideoViewDelegate,
               public std::enable_shared_from_this<Member> {
 public:
  std::shared_ptr<MirelRtcRoomApi> api;
  std::vector<std::string> events;
  std::map<int64_t, std::weak_ptr<RTCRemoteVideoView>> views;
  bool subscribeOnJoin = false;  // manual subscription
  // Drawn remote frames: count and last size.
  int frames = 0;
  int width = 0, height = 0;

  void onLoginSuccess(int64_t, int64_t uid, int32_t) override { events.push_back("login " + std::to_string(uid)); }
  void onError(int64_t code, const std::string& msg, const Json::Value&) override {
    events.push_back("error " + std::to_string(code) + " " + msg);
  }
  void onRemoteUserJoinRoom(int64_t uid, const std::string&) override {
    events.push_back("joined " + std::to_string(uid));
    // The view goes to the facade before the track is there; only the facade holds it.
    auto view = RTCRemoteVideoView::initWithDelegate(weak_from_this());
    view->setUserId(uid);
    view->videoView()->setFrame({0, 0, 320, 240});
    view->setRenderDelegate(weak_from_this());
    views[uid] = view;
    api->setRemoteDisplay(view, uid);
    if (subscribeOnJoin) api->subsribeStreaming({uid});
  }
  void onTextMessageArrival2(const RtcMessageInfo& info) override { events.push_back("message " + info.message); }
  void onMediaStreamStateChange(bool uplink, int64_t state) override {
    events.push_back(std::string(uplink ? "up " : "down ") + std::to_string(state));
  }
  void onRemoteUserLeaveRoom(int64_t uid, const std::string&) override {
    events.push_back("left " + std::to_string(uid));
  }
  void onPullRemoteState(int64_t uid, int32_t net, int32_t demote) override {
    events.push_back("pull " + std::to_string(uid) + " " + std::to_string(net) + " " + std::to_string(demote));
  }
  // The renderers report on engine threads: the events move to the main thread.
  void onVideoRenderStuckStart(int64_t uid) override { OnMain("stuck " + std::to_string(uid)); }
  void onVideoRenderStuckEnd(int64_t uid, int64_t ms) override {
    OnMain("unstuck " + std::to_string(uid) + " " + std::to_string(ms));
  }
  void OnMain(std::string event) {
    std::weak_ptr<Member> weak = weak_from_this();
    platform::dispatch::DispatchQueue::Main()->Async([weak, event] {
      if (auto self = weak.lock()) self->events.push_back(event);
    });
  }
  void onRemoteUserVideoAvailable(int64_t uid, const std::string&, bool available) override {
    events.push_back("video " + std::to_string(uid) + " " + (available ? "1" : "0"));
  }
  void onRemoteUserAudioAvailable(int64_t uid, const std::string&, bool available) override {
    events.push_back("audio " + std::to_string(uid) + " " + (available ? "1" : "0"));
  }
  void onSendMediaState(int64_t mediaType, int32_t state) override {
    events.push_back("send " + std::to_string(mediaType) + " " + std::to_string(state));
  }
  void onVideoStreamChangedState(int64_t uid, const std::string&, const std::string& desc, int64_t state) override {
    events.push_back("stream " + std::to_string(uid) + " " + desc + " " + std::to_string(state));
  }
  void remoteVideoViewDidRenderedFrame(RTCRemoteVideoView&, const std::shared_ptr<RtcVideoFrame>& frame) override {
    ++frames;
    width = static_cast<int>(frame->width());
    height = static_cast<int>(frame->height());
  }
  // The size of the frames a remote view is given.
  void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView& view, double w, double h) override {
    events.push_back("size " + std::to_string(view.userId()) + " " + std::to_string(static_cast<int>(w)) + "x" +
                     std::to_string(static_cast<int>(h)));
  }
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }
  int count(const std::string& prefix) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
};

// Mean square of the last `seconds` of a mono 16-bit WAV file (0 when shorter or unreadable).
double TailEnergy(const std::string& path, double seconds) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t header = 44, want = static_cast<size_t>(seconds * 48000) * 2;
  if (bytes.size() < header + want) return 0;
  const auto* s = reinterpret_cast<const int16_t*>(bytes.data() + bytes.size() - want);
  double sum = 0;
  for (size_t i = 0; i < want / 2; ++i) sum += double(s[i]) * s[i];
  return sum / double(want / 2);
}

class MirelRtcRoomApiRoomdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string binary = MRTC_BINARY_DIR "/server/roomd";
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "roomd not built";
    // Per process: ctest runs the tests of this program side by side.
    data_ = ::testing::TempDir() + "/facade_roomd_data_" + std::to_string(getpid());
    std::filesystem::remove_all(data_);
    server_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{binary, "--listen", "127.0.0.1", "--port", "0", "--data-dir", data_});
    auto port = server_->WaitFor("PORT ");
    ASSERT_TRUE(port);
    port_ = std::stoi(*port);
    wav_ = ::testing::TempDir() + "/facade_roomd_playout_" + std::to_string(getpid()) + ".wav";
    platform::media::VirtualAudioEndpoint::Options audio;
    audio.tone_hz = 440;
    audio.output_wav = wav_;
    media_ = std::make_unique<testing_support::FacadeMedia>(audio);
    if (getenv("E2E_VERBOSE")) MirelRtcRoomApi::setVerbose(true);
  }

  void TearDown() override {
    for (auto& m : members_) {
      if (m->api) m->api->logoutRtcRoom();
    }
    RunLoop::runUntil([] { return false; }, 300ms);
    members_.clear();
    media_.reset();
    if (server_) server_->Kill();
    std::error_code ignored;
    std::filesystem::remove_all(data_, ignored);
    std::filesystem::remove(wav_, ignored);
  }

  // Each member has a camera of its own (one synthetic camera feeds one capture session).
  // `reports`: quality, service-level and error reports to roomd's collector, and the engine's
  // statistics to the application.
  std::shared_ptr<Member> Join(int64_t uid, bool frontCamera, const std::string& appId = "app-e2e",
                               std::shared_ptr<RtcParameterSettings> settings = nullptr, bool reports = false) {
    auto m = std::make_shared<Member>();
    m->subscribeOnJoin = settings && !settings->isAutoSubscribe;
    m->api = MirelRtcRoomApi::initSDKWithAppID(appId, std::string("e2e-token"), m);
    // By default it publishes and subscribes on its own.
    m->api->setParamSettings(settings ? settings : std::make_shared<RtcParameterSettings>(), 1);
    m->api->enableStatsToServer(reports, "online");
    if (reports) {
      m->api->enableErrorInfoReprot(true);
      m->api->setEngineStateStatistics(true);
      EXPECT_TRUE(m->api->setCollectorServerWithUrl("http://127.0.0.1:" + std::to_string(port_)));
    }
    m->api->setCameraFace(frontCamera);
    m->api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(port_) + "/janus");
    EXPECT_TRUE(m->api->loginRtcRoomWithRoomName("e2e-room", uid, "user" + std::to_string(uid)));
    members_.push_back(m);
    return m;
  }

  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    return RunLoop::runUntil(done, timeout);
  }

  // The reports roomd's collector stored with that prefix ("[RTC_LOG]", "[RTC_SLI]"), as JSON.
  std::vector<Json::Value> CollectedReports(const std::string& prefix) const {
    std::vector<Json::Value> out;
    std::ifstream file(data_ + "/collect/reports.jsonl");
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(file, line)) {
      Json::Value record, report;
      std::string errors;
      std::istringstream in(line);
      if (!Json::parseFromStream(builder, in, &record, &errors)) continue;
      const std::string message = record["message"].asString();
      if (message.rfind(prefix, 0) != 0) continue;
      std::istringstream body(message.substr(prefix.size()));
      if (Json::parseFromStream(builder, body, &report, &errors)) out.push_back(report);
    }
    return out;
  }

  // A headless Chromium page publishing into the room as `user`, with the page's options.
  std::unique_ptr<test_support::ScriptedPeer> Page(int user, Json::Value args = Json::Value(Json::objectValue)) {
    auto page = std::make_unique<test_support::ScriptedPeer>(MRTC_SOURCE_DIR "/tests/interop/server/room_page.py");
    args["port"] = port_;
    args["role"] = "publish";
    args["user"] = user;
    args["room"] = "e2e-room";
    args["feed"] = "";
    page->Send(args);
    return page;
  }

  // A watcher facade (receive only, under the page's application) draws the page's camera.
  void ExpectDrawnByAWatcher(int user, test_support::ScriptedPeer& page) {
    auto settings = std::make_shared<RtcParameterSettings>();
    settings->isAutoPublish = false;
    auto watcher = Join(1003 + user, true, "app-1", settings);
    const std::string id = std::to_string(user);
    ASSERT_TRUE(Pump([&] { return watcher->saw("joined " + id) && watcher->saw("video " + id + " 1"); }))
        << testing::PrintToString(watcher->events);
    ASSERT_TRUE(Pump([&] { return watcher->frames >= 30; })) << watcher->frames << page.Transcript();
    EXPECT_EQ(watcher->width, 320);  // the page's camera
    EXPECT_EQ(watcher->height, 240);
    EXPECT_EQ(watcher->count("error"), 0) << testing::PrintToString(watcher->events);
  }

  std::unique_ptr<testing_support::ChildProcess> server_;
  std::unique_ptr<testing_support::FacadeMedia> media_;
  std::string data_, wav_;
  int port_ = 0;
  std::vector<std::shared_ptr<Member>> members_;
};

TEST_F(MirelRtcRoomApiRoomdTest, TwoMembersSeeAndHearEachOtherThenOneLeaves) {
  auto alice = Join(1001, true);
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << testing::PrintToString(alice->events);
  auto bob = Join(1002, false);
  ASSERT_TRUE(Pump([&] { return bob->saw("login 1002") && alice->saw("joined 1002") && bob->saw("joined 1001"); }))
      << testing::PrintToString(alice->events) << testing::PrintToString(bob->events);
  // Both publish, hear of the other's streams and receive its tracks.
  ASSERT_TRUE(Pump([&] {
    return alice->saw("stream 1002 video 1") && bob->saw("stream 1001 video 1") && alice->saw("video 1002 1") &&
           bob->saw("video 1001 1") && alice->saw("audio 1002 1") && bob->saw("audio 1001 1");
  }))
      << testing::PrintToString(alice->events) << testing::PrintToString(bob->events);
  // Each draws the other's camera, frames moving on.
  ASSERT_TRUE(Pump([&] { return alice->frames >= 20 && bob->frames >= 20; }))
      << alice->frames << " " << bob->frames << testing::PrintToString(alice->events)
      << testing::PrintToString(bob->events);
  // The camera's 640x480 turned upright and scaled to the default encoding (360x640).
  EXPECT_EQ(alice->width, 360);
  EXPECT_EQ(alice->height, 640);
  EXPECT_EQ(bob->width, 360);
  EXPECT_EQ(bob->height, 640);
  // The tone is played out (the device plays only what the room sends).
  ASSERT_TRUE(Pump([&] { return media_->endpoint().frames_played() > 48000 * 2; }));
  RunLoop::runUntil([] { return false; }, 1s);
  EXPECT_EQ(alice->count("error"), 0) << testing::PrintToString(alice->events);
  EXPECT_EQ(bob->count("error"), 0) << testing::PrintToString(bob->events);

  // Bob leaves: Alice hears of it and her view of Bob is let go.
  ASSERT_TRUE(bob->api->logoutRtcRoom());
  ASSERT_TRUE(Pump([&] { return alice->saw("left 1002"); })) << testing::PrintToString(alice->events);
  EXPECT_TRUE(Pump([&] { return alice->views[1002].expired(); }, 5s)) << "the remote view is still held";

  // Bob comes back and is seen and drawn again.
  const int before = alice->frames;
  ASSERT_TRUE(bob->api->loginRtcRoomWithRoomName("e2e-room", 1002, "user1002"));
  ASSERT_TRUE(Pump([&] { return alice->count("joined 1002") == 2 && alice->frames > before + 20; }))
      << alice->frames << testing::PrintToString(alice->events);
  // Unsubscribing the last streams left her subscriber with an offer of rejected sections only.
  EXPECT_EQ(alice->count("error"), 0) << testing::PrintToString(alice->events);
  media_->endpoint().Finish();
  EXPECT_GT(TailEnergy(wav_, 0.5), 1e5) << "no tone in the playout";
}

TEST_F(MirelRtcRoomApiRoomdTest, ChromiumPublisherIsDrawnByAFacade) {
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
  auto page = Page(7);
  ASSERT_TRUE(page->WaitEvent("published", 40)) << page->Transcript();
  ExpectDrawnByAWatcher(7, *page);
}

// Chromium sending H.264 Main profile only (as it does when the application prefers it): roomd
// forwards it, and the facade's engine takes and draws it.
TEST_F(MirelRtcRoomApiRoomdTest, ChromiumMainProfilePublisherIsDrawnByAFacade) {
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
  Json::Value options;
  options["profile"] = "4d001f";
  auto page = Page(8, options);
  ASSERT_TRUE(page->WaitEvent("published", 40)) << page->Transcript();
  ExpectDrawnByAWatcher(8, *page);
}

// An offer without a BUNDLE group: with one section it is a working call on that section's own
// transport; with several, roomd (one transport a publisher) refuses it in the signalling.
TEST_F(MirelRtcRoomApiRoomdTest, ChromiumUnbundledOffersGetAWorkingCallOrAnError) {
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
  Json::Value options;
  options["bundle"] = false;
  auto refused = Page(9, options);
  auto error = refused->WaitEvent("error", 40);
  ASSERT_TRUE(error) << refused->Transcript();
  EXPECT_NE((*error)["message"].asString().find("BUNDLE"), std::string::npos) << refused->Transcript();
  EXPECT_FALSE(refused->WaitEvent("published", 1));

  options["video_only"] = true;
  auto single = Page(10, options);
  ASSERT_TRUE(single->WaitEvent("published", 40)) << single->Transcript();
  ExpectDrawnByAWatcher(10, *single);
}

// A member that subscribes by hand when it sees a publisher in the room draws its streams.
TEST_F(MirelRtcRoomApiRoomdTest, ManualSubscriptionOnJoinDrawsThePublishersStreams) {
  auto bob = Join(1002, false);
  ASSERT_TRUE(Pump([&] { return bob->saw("login 1002"); })) << testing::PrintToString(bob->events);
  // roomd receives his video: his publisher event went out before.
  ASSERT_TRUE(Pump([&] { return bob->saw("send 1 1"); })) << testing::PrintToString(bob->events);
  auto manual = std::make_shared<RtcParameterSettings>();
  manual->isAutoSubscribe = false;
  manual->isAutoPublish = false;
  auto alice = Join(1001, true, "app-e2e", manual);
  ASSERT_TRUE(Pump([&] { return alice->saw("joined 1002") && alice->saw("video 1002 1") && alice->frames >= 20; }))
      << alice->frames << testing::PrintToString(alice->events);
  EXPECT_EQ(alice->width, 360);
  EXPECT_EQ(alice->count("error"), 0) << testing::PrintToString(alice->events);
}

// Manual subscription: the watcher subscribes to a member as it joins, before that member publishes
// anything, and draws its video once the streams are announced.
TEST_F(MirelRtcRoomApiRoomdTest, ManualSubscriptionBeforeTheStreamsDrawsThemWhenTheyCome) {
  auto manual = std::make_shared<RtcParameterSettings>();
  manual->isAutoSubscribe = false;
  manual->isAutoPublish = false;
  auto alice = Join(1001, true, "app-e2e", manual);
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << testing::PrintToString(alice->events);
  auto quiet = std::make_shared<RtcParameterSettings>();
  quiet->isAutoPublish = false;
  auto bob = Join(1002, false, "app-e2e", quiet);
  // Alice has asked for Bob's streams (on his arrival); he has none yet.
  ASSERT_TRUE(Pump([&] { return alice->saw("joined 1002") && bob->saw("login 1002"); }))
      << testing::PrintToString(alice->events);
  RunLoop::runUntil([] { return false; }, 500ms);
  EXPECT_EQ(alice->count("stream 1002"), 0) << testing::PrintToString(alice->events);
  bob->api->publishStreaming();
  ASSERT_TRUE(Pump([&] { return alice->saw("video 1002 1") && alice->frames >= 20; }))
      << alice->frames << testing::PrintToString(alice->events);
  EXPECT_EQ(alice->width, 360);
  EXPECT_EQ(alice->count("error"), 0) << testing::PrintToString(alice->events);
}

// The debug log of a session goes to roomd's upload endpoint after the logout: the gzip holds the
// session's own lines, and the texts the users sent each other appear in it by their size only.
// (Data-channel texts are logged the same way: RtcJanusConnectionTest.)
TEST_F(MirelRtcRoomApiRoomdTest, UploadedLogHoldsTheSessionsLinesAndNoMessageBody) {
  const std::string documents = ::testing::TempDir() + "/facade_upload_documents";
  std::filesystem::remove_all(documents);
  platform::foundation::setDirectoryOverride(platform::foundation::Directory::Documents, documents);
  // Bob first: a facade made without verbose logging lowers the process's log level.
  auto bob = Join(1202, false, "app-upload");
  MirelRtcRoomApi::setVerbose(true);
  auto settings = std::make_shared<RtcParameterSettings>();
  settings->enableLogPost = true;
  settings->isAutoPublish = false;
  auto alice = std::make_shared<Member>();
  alice->api = MirelRtcRoomApi::initSDKWithAppID("app-upload", std::string("e2e-token"), alice);
  MirelRtcRoomApi::setVerbose(false);  // read at construction only
  EXPECT_FALSE(alice->api->setLogUploadServerWithUrl("https://127.0.0.1:1"));
  ASSERT_TRUE(alice->api->setLogUploadServerWithUrl("http://127.0.0.1:" + std::to_string(port_)));
  alice->api->setParamSettings(settings, 1);
  alice->api->enableStatsToServer(false, "online");
  alice->api->setSignalServerWithUrl("ws://127.0.0.1:" + std::to_string(port_) + "/janus");
  ASSERT_TRUE(alice->api->loginRtcRoomWithRoomName("e2e-room", 1201, "alice"));
  members_.push_back(alice);
  // Texts both ways over the signalling channel.
  ASSERT_TRUE(Pump([&] { return alice->frames >= 5 && bob->saw("login 1202"); }))
      << testing::PrintToString(alice->events);
  EXPECT_EQ(alice->api->sendMessage2WithUserId("alice-signal-5e1a", int64_t{1202}), 0);
  ASSERT_TRUE(Pump([&] { return bob->saw("message alice-signal-5e1a"); })) << testing::PrintToString(bob->events);
  EXPECT_EQ(bob->api->sendMessage2WithUserId("bob-signal-77c3", int64_t{1201}), 0);
  ASSERT_TRUE(Pump([&] { return alice->saw("message bob-signal-77c3"); })) << testing::PrintToString(alice->events);
  alice->api->logoutRtcRoom();

  std::vector<std::filesystem::path> uploads;
  ASSERT_TRUE(Pump([&] {
    uploads.clear();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(data_ + "/uploads", ec)) {
      if (e.path().extension() != ".json") uploads.push_back(e.path());
    }
    return !uploads.empty();
  }, 10s));
  ASSERT_EQ(uploads.size(), 1u);
  const std::string text = ::testing::TempDir() + "/facade_upload.txt";
  ASSERT_EQ(std::system(("gzip -dc < '" + uploads[0].string() + "' > '" + text + "'").c_str()), 0);
  std::ifstream in(text, std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("login room:e2e-room, user:1201"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("\"data\":\"(17 bytes)\""), std::string::npos);
  for (const char* body : {"alice-signal-5e1a", "bob-signal-77c3"}) {
    EXPECT_EQ(log.find(body), std::string::npos) << body;
  }
  EXPECT_EQ(log.find("e2e-token"), std::string::npos);
  platform::foundation::setDirectoryOverride(platform::foundation::Directory::Documents, std::nullopt);
}

}  // namespace

namespace {

// Every report envelope holds its body under some key: the first member that has the key.
const Json::Value* Find(const Json::Value& v, const std::string& key) {
  if (v.isObject()) {
    if (v.isMember(key)) return &v[key];
    for (const auto& name : v.getMemberNames()) {
      if (auto found = Find(v[name], key)) return found;
    }
  } else if (v.isArray()) {
    for (const auto& item : v) {
      if (auto found = Find(item, key)) return found;
    }
  }
  return nullptr;
}

// The last events, where a failure shows.
std::string Last(const std::vector<std::string>& events) {
  std::string out;
  for (size_t i = events.size() > 40 ? events.size() - 40 : 0; i < events.size(); ++i) out += events[i] + "; ";
  return out;
}

}  // namespace

// A publisher's camera stops for two seconds: the viewer's application hears the stall start and
// end, and roomd's collector receives the video-stuck error (7002) and the service-level report
// with the stall.
TEST_F(MirelRtcRoomApiRoomdTest, CameraStopReachesTheViewerAsAStallAndTheCollectorAsVideoStuck) {
  auto alice = Join(1001, true, "app-e2e", nullptr, true);
  auto bob = Join(1002, false, "app-e2e", nullptr, true);
  ASSERT_TRUE(Pump([&] { return bob->frames >= 40; })) << bob->frames << testing::PrintToString(bob->events);
  const size_t before = bob->events.size();
  const auto stopped = std::chrono::steady_clock::now();
  alice->api->stopPreview();
  RunLoop::runUntil([] { return false; }, 2s);
  alice->api->startPreview();
  // Until the picture flows again: under load the pause can end in more than one stall.
  const int resumed = bob->frames;
  ASSERT_TRUE(Pump([&] { return bob->frames >= resumed + 20; }, 15s)) << testing::PrintToString(bob->events);
  const int64_t elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count();
  int64_t stall = 0, stalls = 0;
  for (size_t i = before; i < bob->events.size(); ++i) {
    const std::string& e = bob->events[i];
    if (e.rfind("unstuck 1001 ", 0) == 0) stall += std::stoll(e.substr(13)), ++stalls;
  }
  EXPECT_GE(stalls, 1) << testing::PrintToString(bob->events);
  EXPECT_GE(bob->count("stuck 1001"), 1);
  // The camera was off for two seconds: the stalls cover most of them, and no more than the wait.
  EXPECT_GE(stall, 1500);
  EXPECT_LE(stall, elapsed);
  // The pause reaches the collector: 7002 with the two seconds (an interval report may split it),
  // and "vstuck" in a service-level report of that user.
  auto stuck_ms = [&] {
    int64_t sum = 0;
    for (const auto& r : CollectedReports("[RTC_LOG]")) {
      const Json::Value* code = Find(r, "code");
      const Json::Value* feed = Find(r, "feedId");
      const Json::Value* value = Find(r, "value");
      if (code && code->asInt() == 7002 && feed && feed->asInt64() == 1001 && value) sum += value->asInt64();
    }
    return sum;
  };
  auto vstuck = [&] {
    for (const auto& r : CollectedReports("[RTC_SLI]")) {
      const Json::Value* sli = Find(r, "sli");
      if (sli && (*sli)["feedId"].asInt64() == 1001 && sli->isMember("vstuck")) return true;
    }
    return false;
  };
  ASSERT_TRUE(Pump([&] { return stuck_ms() >= 1500 && vstuck(); }, 15s))
      << stuck_ms() << " ms in " << CollectedReports("[RTC_LOG]").size() << " error reports";
}

// One publisher's RTP is dropped by the packet filter for three seconds, twice: the viewer's
// network-down level for that user reaches the down levels, its video is demoted (the application
// hears 8/1), and pulled again after the recovery wait (0/2); the second drop recovers too, after
// the longer wait.
TEST_F(MirelRtcRoomApiRoomdTest, DroppedPublisherIsDemotedAndPulledAgainAfterEachRecovery) {
  if (!testing_support::OnlyLoopback()) GTEST_SKIP() << "needs a loopback-only network namespace";
  auto demote = std::make_shared<RtcParameterSettings>();
  demote->isEnableVideoPullDemote = true;
  auto alice = Join(1001, true, "app-e2e", nullptr, true);
  auto bob = Join(1002, false, "app-e2e", demote, true);
  ASSERT_TRUE(Pump([&] { return bob->frames >= 40; })) << bob->frames << testing::PrintToString(bob->events);
  // Alice's publisher socket, from her engine statistics: the active connection's local address
  // in a snapshot of the connection that sends (her subscriber connection's snapshots come too).
  std::string port;
  ASSERT_TRUE(Pump([&] {
    std::string local;
    bool sends = false;
    for (const auto& r : alice->api->queryEngineStatisticsInfo()) {
      const auto& v = r["values"];
      if (r["type"].asString() == "ssrc" && r["id"].asString().find("send") != std::string::npos) sends = true;
      if (v["googActiveConnection"].asString() == "true") local = v["googLocalAddress"].asString();
    }
    if (sends && local.find(':') != std::string::npos) port = local.substr(local.rfind(':') + 1);
    return !port.empty();
  }, 15s));
  struct Filter {
    static bool Nft(const std::string& rule) { return std::system(("nft '" + rule + "' >/dev/null 2>&1").c_str()) == 0; }
    Filter() { ok = Nft("add table inet e2e_down") && Nft("add chain inet e2e_down in { type filter hook input priority 0; }"); }
    ~Filter() { Nft("delete table inet e2e_down"); }
    bool ok = false;
  } filter;
  ASSERT_TRUE(filter.ok) << "nftables unavailable";
  // RTP only (version 2, not an RTCP type): ICE, DTLS and RTCP go on.
  const std::string drop = "add rule inet e2e_down in udp sport " + port + " @th,64,2 2 @th,72,8 != 192-223 drop";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int demoted = bob->count("pull 1001 8 1");
    const int restored = bob->count("pull 1001 0 2");
    // Three seconds without her RTP: the level passes 7 on the way to 8, and the video is dropped.
    ASSERT_TRUE(Filter::Nft(drop));
    RunLoop::runUntil([] { return false; }, 3s);
    ASSERT_TRUE(Filter::Nft("flush chain inet e2e_down in"));
    ASSERT_TRUE(Pump([&] { return bob->count("pull 1001 8 1") > demoted; }, 2s)) << Last(bob->events);
    // The recovery wait: 20 s after the first drop, 30 s after the second.
    const int frames = bob->frames;
    ASSERT_TRUE(Pump([&] { return bob->count("pull 1001 0 2") > restored; }, round == 0 ? 40s : 50s))
        << Last(bob->events);
    ASSERT_TRUE(Pump([&] { return bob->frames > frames + 20; }, 15s)) << "no video after the recovery";
  }
}

namespace {

// The room's video codec (the encode settings' codec type) is what roomd forwards: both members
// send and draw each other in it.
class MirelRtcRoomApiRoomdCodecTest : public MirelRtcRoomApiRoomdTest,
                                      public ::testing::WithParamInterface<std::pair<const char*, int>> {};

TEST_P(MirelRtcRoomApiRoomdCodecTest, MembersSeeEachOtherInTheRoomsVideoCodec) {
  auto settings = [] {
    auto s = std::make_shared<RtcParameterSettings>();
    s->videoEncodeParams[kRtcMediaTargetVideo].videoCodecType = GetParam().second;
    return s;
  };
  auto alice = Join(1001, true, "app-e2e", settings());
  ASSERT_TRUE(Pump([&] { return alice->saw("login 1001"); })) << testing::PrintToString(alice->events);
  auto bob = Join(1002, false, "app-e2e", settings());
  // The first frame is drawn at the encoding's size (a JPEG picture comes out planar, which the
  // render delegate is not handed; H.263 frames reach it as well).
  // Each view is given the other's pictures at the encoding's size. A JPEG picture is decoded
  // into a planar frame, which the view draws but does not hand to the render delegate; H.263
  // frames reach the delegate as well.
  ASSERT_TRUE(Pump([&] { return alice->saw("size 1002 360x640") && bob->saw("size 1001 360x640"); }))
      << testing::PrintToString(alice->events) << testing::PrintToString(bob->events);
  if (std::string(GetParam().first) == "H263") {
    ASSERT_TRUE(Pump([&] { return alice->frames >= 20 && bob->frames >= 20; })) << alice->frames << " " << bob->frames;
    EXPECT_EQ(alice->width, 360);
    EXPECT_EQ(alice->height, 640);
  }
  EXPECT_EQ(alice->count("error"), 0) << testing::PrintToString(alice->events);
  EXPECT_EQ(bob->count("error"), 0) << testing::PrintToString(bob->events);
}

INSTANTIATE_TEST_SUITE_P(Codecs, MirelRtcRoomApiRoomdCodecTest,
                         ::testing::Values(std::make_pair("JPEG", 5), std::make_pair("H263", 3)),
                         [](const auto& p) { return std::string(p.param.first); });

}  // namespace
