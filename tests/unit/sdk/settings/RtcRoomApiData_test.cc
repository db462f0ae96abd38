/*
 * Checks RtcRoomApiData in its two roles, passing events on to a room delegate and holding
 * connection state. The send calls write a log line and then call the delegate if it is still
 * alive, so these tests compare the log with the calls a recording delegate received. The
 * reconnect status is tested both as a plain value and as a guarded step between threads. A last
 * test covers what RTCStreamInfo2 keeps when it is reset.
 */
#include "sdk/MirelRtcRoom/model/RtcRoomApiData.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sdk/MirelRtcRoom/model/RTCStreamInfo2.h"
#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

// Implements only a few callbacks and records them.
class RecordingDelegate : public MirelRtcRoomDelegate {
 public:
  // Every callback is flattened into one string, so a test can compare the whole sequence, order
  // included, in a single check. From `info` only the "k" entry is recorded, enough to show that
  // the object came through.
  void onError(int64_t code, const std::string& msg, const Json::Value& info) override {
    calls.push_back("error " + std::to_string(code) + " " + msg + " " + info["k"].asString());
  }
  void onRemoteUserAudioAvailable(int64_t uid, const std::string& desc, bool available) override {
    calls.push_back("audio " + std::to_string(uid) + " " + desc + (available ? " 1" : " 0"));
  }
  void onRemoteUserVideoAvailable(int64_t uid, const std::string& desc, bool available) override {
    calls.push_back("video " + std::to_string(uid) + " " + desc + (available ? " 1" : " 0"));
  }
  void onVideoStreamChangedState(int64_t uid, const std::string& name, const std::string& desc,
                                 int64_t state) override {
    calls.push_back("vstate " + std::to_string(uid) + " " + name + " " + desc + " " +
                    std::to_string(state));
  }
  void onFirstVideoFrame(int64_t uid, int32_t w, int32_t h) override {
    calls.push_back("first " + std::to_string(uid) + " " + std::to_string(w) + "x" +
                    std::to_string(h));
  }
  std::vector<std::string> calls;
};

TEST(RtcRoomApiData, InitialValues) {
  RtcRoomApiData data;
  EXPECT_EQ(data.reStatus(), 0);
  EXPECT_EQ(data.rtcSoundMode, 1);
  EXPECT_EQ(data.portOverride, 0u);
  EXPECT_EQ(data.networkStatus, -1);
  EXPECT_EQ(data.reconnectCount, 0);
  EXPECT_FALSE(data.isDestroy);
  EXPECT_TRUE(data.userData.isObject());
  EXPECT_EQ(data.delegate(), nullptr);
  EXPECT_EQ(RtcRoomApiData::kRtcPortOverrideSpeaker, 1936747378u);
}

TEST(RtcRoomApiData, SendErrorLogsWithoutADelegate) {
  RtcStateLogCapture log;
  RtcRoomApiData data;
  Json::Value info;
  info["k"] = "v";
  data.sendError(501, "login params error", info);
  // The info object is logged as JSON on one line without spaces, and the match depends on that
  // form.
  EXPECT_TRUE(log.contains("sendError code:501, msg:login params error, info:{\"k\":\"v\"}"))
      << log.joined();
  EXPECT_TRUE(log.contains("(RtcRoomApiData.cc:"));
}

TEST(RtcRoomApiData, DispatchCallsOnlyWhatTheDelegateImplementsAndALiveDelegate) {
  RtcStateLogCapture log;
  RtcRoomApiData data;
  auto delegate = std::make_shared<RecordingDelegate>();
  data.setDelegate(delegate);
  Json::Value info;
  info["k"] = "v";
  data.sendError(400, "timeout", info);
  data.sendWarn(1, "not implemented by the delegate", info);
  // Media type 2 goes to the audio callback and type 1 to the video callback. Type 3 matches
  // neither, so it is logged as unknown and the delegate hears nothing.
  data.sendRemoteMediaAvailable(2, 7, "mic", true);
  data.sendRemoteMediaAvailable(1, 7, "cam", false);
  data.sendRemoteMediaAvailable(3, 7, "data", true);
  data.sendStreamChangeState(1, 7, "bob", "cam", 1);
  // Type 5 is not passed on either; it leaves only a log line, while the same call with type 1
  // above reaches the delegate.
  data.sendStreamChangeState(5, 7, "bob", "cam", 1);
  data.sendFirstVideoFrame(7, 640, 360);
  data.sendConnectionStateChanged(3, 0);
  // Nine sends leave five entries. The two unknown types are dropped, and the warning and the
  // connection state go to callbacks that RecordingDelegate does not override.
  EXPECT_EQ(delegate->calls,
            (std::vector<std::string>{"error 400 timeout v", "audio 7 mic 1", "video 7 cam 0",
                                      "vstate 7 bob cam 1", "first 7 640x360"}));
  EXPECT_TRUE(log.contains("sendRemoteMediaAvailable unknow media type:3"));
  EXPECT_TRUE(log.contains("sendStreamChangeState type:5, uid:7 state:1"));
  EXPECT_TRUE(log.contains("sendFirstVideoFrame uid:7, width:640 height:360"));
  EXPECT_TRUE(log.contains("sendWarn code:1, msg:not implemented by the delegate"));

  delegate.reset();  // the record holds the delegate weakly
  // The test held the only strong reference, so the recorder is gone by now and the log is the one
  // place left to see that the call was handled.
  data.sendError(400, "after", info);
  EXPECT_TRUE(log.contains("sendError code:400, msg:after"));
}

// A status is readable as soon as it is set, with no queue to pump first. The log spells the
// numbers out: 0 is idle, 1 is prepare, 2 is start.
TEST(RtcRoomApiData, ReStatusReadsBackAtOnceAndNamesTheStatus) {
  RtcStateLogCapture log;
  RtcRoomApiData data;
  data.setReStatus(1);
  EXPECT_EQ(data.reStatus(), 1);
  EXPECT_TRUE(log.contains("RtcRoomApiData reset status: prepare"));
  data.setReStatus(2);
  data.setReStatus(0);
  EXPECT_TRUE(log.contains("RtcRoomApiData reset status: start"));
  EXPECT_TRUE(log.contains("RtcRoomApiData reset status: idle"));
}

// Eight threads attempt the same move from idle to prepare. Compare and set must be one atomic
// step: the first thread finds idle and gets true, the other seven find prepare and get false, so
// the counter ends at 1. With a separate read and write, two threads could both see idle and
// schedule twice.
TEST(RtcRoomApiData, RacingReconnectRequestsScheduleOnce) {
  RtcRoomApiData data;
  std::atomic<int> scheduled{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (data.compareAndSetReStatus(kRtcReconnectIdle, kRtcReconnectPrepare)) ++scheduled;
    });
  }
  // The threads use `data` and `scheduled` by reference, so they must finish before the checks and
  // before those locals go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(scheduled, 1);
  EXPECT_EQ(data.reStatus(), kRtcReconnectPrepare);
  // A failed attempt leaves the status as it was, which the next line shows by moving on from
  // prepare.
  EXPECT_FALSE(data.compareAndSetReStatus(kRtcReconnectIdle, kRtcReconnectPrepare));
  EXPECT_TRUE(data.compareAndSetReStatus(kRtcReconnectPrepare, kRtcReconnectStart));
}

TEST(RtcRoomApiData, ResetClearsTheLoginTimesOnly) {
  RtcRoomApiData data;
  data.startConnTS = 10;
  data.loginSuccTS = 20;
  data.reconnectCount = 3;
  data.networkStatus = 2;
  // Only the two timestamps go back to 0. The reconnect count of 3 and the network status of 2
  // survive a reset.
  data.reset();
  EXPECT_EQ(data.startConnTS, 0u);
  EXPECT_EQ(data.loginSuccTS, 0u);
  EXPECT_EQ(data.reconnectCount, 3);
  EXPECT_EQ(data.networkStatus, 2);
}

TEST(RtcRoomApiData, DestructionLogsDealloc) {
  // Declared outside the inner block so that it is still capturing when `data` is destroyed at the
  // closing brace.
  RtcStateLogCapture log;
  { RtcRoomApiData data; }
  EXPECT_TRUE(log.contains("RtcRoomApiData dealloc!"));
}

TEST(RTCStreamInfo2, ResetKeepsTheFeedAndTheView) {
  RTCStreamInfo2 info;
  info.isUesed = true;
  info.userId = 5;
  info.feedId = 9;
  info.streamID = "s";
  info.attribute = "a";
  // The pointer is only compared, never dereferenced, and the empty deleter keeps shared_ptr from
  // trying to free it.
  auto view = std::shared_ptr<RTCRemoteVideoView>(reinterpret_cast<RTCRemoteVideoView*>(0x1),
                                                  [](RTCRemoteVideoView*) {});
  info.remoteVideoView = view;
  // The user id becomes unset and the strings empty, while feed 9 and the same view pointer
  // remain.
  info.reset();
  EXPECT_FALSE(info.isUesed);
  EXPECT_FALSE(info.userId);
  EXPECT_TRUE(info.streamID.empty());
  EXPECT_TRUE(info.attribute.empty());
  EXPECT_EQ(info.feedId, 9);
  EXPECT_EQ(info.remoteVideoView, view);
}

}  // namespace
