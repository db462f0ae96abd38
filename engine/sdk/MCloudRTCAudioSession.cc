#include "engine/sdk/MCloudRTCAudioSession.h"

MCloudRTCAudioSession& MCloudRTCAudioSession::sharedInstance() {
  static MCloudRTCAudioSession* session = new MCloudRTCAudioSession();
  return *session;
}

void MCloudRTCAudioSession::setExternalAudioDelegate(
    std::weak_ptr<MCloudRTCAudioSessionExternalAudioDeleagte> d) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalAudioDelegate_ = std::move(d);
}

std::shared_ptr<MCloudRTCAudioSessionExternalAudioDeleagte>
MCloudRTCAudioSession::externalAudioDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return externalAudioDelegate_.lock();
}

void MCloudRTCAudioSession::setExternalAudioProcessDelegate(
    std::weak_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte> d) {
  std::lock_guard<std::mutex> lock(mutex_);
  externalAudioProcessDelegate_ = std::move(d);
}

std::shared_ptr<MCloudRTCAudioSessionExternalAudioProcessDeleagte>
MCloudRTCAudioSession::externalAudioProcessDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return externalAudioProcessDelegate_.lock();
}
