/*
 * Extends the signal recorder with two stored lists: each callback runs the base recorder first,
 * then appends its arguments under a mutex, and tests read copies of the lists.
 */
#pragma once

// A signal-channel delegate that also keeps what the pruned join reply reports.

#include <json/value.h>

#include <mutex>
#include <vector>

#include "unit/sdk/signal/signal_recorder.h"

namespace pruned_test {

struct MockSdp {
  // The four ids share one type, so their order must match the braced list in onMockRemoteSdp; a
  // swap would compile unnoticed.
  int64_t type, handleId, roomId, sessionId;
  Json::Value params;
};

class JoinRecorder : public signal_test::Recorder {
 public:
  void onMockRemoteSdp(int64_t type, int64_t handleId, int64_t roomId, int64_t sessionId,
                       const Json::Value& params) override {
    Recorder::onMockRemoteSdp(type, handleId, roomId, sessionId, params);
    // Taken only after the base call has returned, so base code never runs with m held.
    std::lock_guard<std::mutex> lock(m);
    mocks.push_back({type, handleId, roomId, sessionId, params});
  }
  void onSetRoomBaseData(int64_t roomId, int64_t publisherId, int64_t subscriberId) override {
    Recorder::onSetRoomBaseData(roomId, publisherId, subscriberId);
    std::lock_guard<std::mutex> lock(m);
    // One row per call: room 5, publisher 6 and subscriber 7 are stored as {5, 6, 7}.
    baseData.push_back({roomId, publisherId, subscriberId});
  }
  std::vector<MockSdp> mockList() {
    std::lock_guard<std::mutex> lock(m);
    return mocks;
  }
  std::vector<std::vector<int64_t>> baseList() {
    std::lock_guard<std::mutex> lock(m);
    return baseData;
  }

 private:
  std::mutex m;
  std::vector<MockSdp> mocks;
  std::vector<std::vector<int64_t>> baseData;
};

}  // namespace pruned_test
