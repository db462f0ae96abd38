#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/MirelRtcRoom/MirelRtcLastmileDelegate.h"
#include "sdk/MirelRtcRoom/RtcLastmileResult.h"

// Measures the last mile before a room is joined: asks the operator's lookup service for the best
// media server and a probe token, runs the UDP probe against it and hands each result to the
// delegate on the main queue. A failed lookup is reported as a result with state 3. Create it on
// any thread; the lookup reply runs on the URL session's queue and the probe on its own thread.
class MirelRtcLastmile : public std::enable_shared_from_this<MirelRtcLastmile> {
 public:
  using ConfigCompletion =
      std::function<void(const std::string& ip, int32_t port, int64_t udpToken)>;

  // Replaces the lookup base URL ("https://host[:port]") when not empty.
  static void setServerUrl(const std::string& url);
  static std::string serverUrl();
  // The certificate authorities that sign the lookup service's certificate, for a deployment
  // with a private authority (a PEM file); empty: the system's.
  static void setServerCaFile(const std::string& path);

  // Stores the fields and starts the test at once. Bitrates in bit/s.
  static std::shared_ptr<MirelRtcLastmile> initProbeTest(
      const std::string& appId, const std::string& tokenStr, int uplinkBitrate,
      int downlinkBitrate, std::shared_ptr<MirelRtcLastmileDelegate> delegate);
  ~MirelRtcLastmile();

  void startProbeTest(int uplinkBitrate, int downlinkBitrate);
  // Stops the probe this object started.
  void stopProbeTest();
  // Reports a failed test (state 3, zeros).
  void stopLastmileWithException();
  // The lookup; the completion runs on the URL session's queue, only for a usable reply.
  void requestLastmileConfig(ConfigCompletion completion);
  // Runs the block on the main queue with the delegate (null when it is gone).
  void executeDelegateBlock(std::function<void(std::shared_ptr<MirelRtcLastmileDelegate>)> block);

  std::shared_ptr<MirelRtcLastmileDelegate> rtcLastmileDelegate() const {
    return rtcLastmileDelegate_.lock();
  }
  void setRtcLastmileDelegate(std::weak_ptr<MirelRtcLastmileDelegate> delegate) {
    rtcLastmileDelegate_ = std::move(delegate);
  }
  const std::string& appId() const { return appId_; }
  void setAppId(const std::string& appId) { appId_ = appId; }
  const std::string& tokenStr() const { return tokenStr_; }
  void setTokenStr(const std::string& tokenStr) { tokenStr_ = tokenStr; }

 private:
  MirelRtcLastmile() = default;
  void deliver(const RtcLastmileResult& result);

  std::weak_ptr<MirelRtcLastmileDelegate> rtcLastmileDelegate_;
  std::string appId_;
  std::string tokenStr_;
  uint64_t probeId_ = 0;  // the probe's context: looked up, never dereferenced
};
