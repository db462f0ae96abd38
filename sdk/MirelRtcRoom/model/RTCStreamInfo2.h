#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MCloudRTCVideoTrack;
class RTCRemoteVideoView;

// The facade's record of one received remote stream, kept per user and media target.
struct RTCStreamInfo2 {
  bool isUesed = false;
  std::optional<int64_t> userId;
  std::optional<int64_t> feedId;
  std::string streamID;
  std::string attribute;
  std::shared_ptr<MCloudRTCVideoTrack> videoTrack;
  std::shared_ptr<RTCRemoteVideoView> remoteVideoView;

  // Frees the record for the next stream; the feed id and the application's view stay bound.
  void reset() {
    isUesed = false;
    userId.reset();
    streamID.clear();
    videoTrack.reset();
    attribute.clear();
  }
};
