#include "engine/sdk/MCloudRTCDispatcher.h"

#include <memory>

#include "platform/dispatch/dispatch_queue.h"

namespace {

std::shared_ptr<platform::dispatch::DispatchQueue> QueueFor(MCloudRTCDispatcherQueueType type) {
  static const auto capture = platform::dispatch::DispatchQueue::CreateSerial("org.webrtc.MCloudRTCDispatcherCapture");
  static const auto audio = platform::dispatch::DispatchQueue::CreateSerial("org.webrtc.MCloudRTCDispatcherAudio");
  switch (type) {
    case MCloudRTCDispatcherTypeCaptureSession: return capture;
    case MCloudRTCDispatcherTypeAudioSession: return audio;
    case MCloudRTCDispatcherTypeMain: break;
  }
  return platform::dispatch::DispatchQueue::Main();
}

}  // namespace

void MCloudRTCDispatcher::dispatchAsyncOnType(MCloudRTCDispatcherQueueType type, std::function<void()> block) {
  if (block) QueueFor(type)->Async(std::move(block));
}

bool MCloudRTCDispatcher::isOnQueueForType(MCloudRTCDispatcherQueueType type) {
  return platform::dispatch::DispatchQueue::Current() == QueueFor(type).get();
}
