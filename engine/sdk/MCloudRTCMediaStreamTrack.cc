#include "engine/sdk/MCloudRTCMediaStreamTrack.h"

const char kMCloudRTCMediaStreamTrackKindAudio[] = "audio";
const char kMCloudRTCMediaStreamTrackKindVideo[] = "video";

std::shared_ptr<MCloudRTCMediaStreamTrack> MCloudRTCMediaStreamTrackForNative(
    const std::shared_ptr<webrtc::MediaStreamTrackInterface>& native) {
  if (auto a = std::dynamic_pointer_cast<webrtc::AudioTrackInterface>(native)) return std::make_shared<MCloudRTCAudioTrack>(a);
  if (auto v = std::dynamic_pointer_cast<webrtc::VideoTrackInterface>(native)) return std::make_shared<MCloudRTCVideoTrack>(v);
  return nullptr;
}
