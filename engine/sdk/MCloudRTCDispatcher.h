#pragma once

#include <functional>

enum MCloudRTCDispatcherQueueType : int {
  MCloudRTCDispatcherTypeMain = 0,
  MCloudRTCDispatcherTypeCaptureSession = 1,
  MCloudRTCDispatcherTypeAudioSession = 2,
};

// The platform layer's fixed queues: the main queue and one serial queue each for capture and the
// audio session, made on first use and kept for the process.
class MCloudRTCDispatcher {
 public:
  static void dispatchAsyncOnType(MCloudRTCDispatcherQueueType dispatchType, std::function<void()> block);
  static bool isOnQueueForType(MCloudRTCDispatcherQueueType dispatchType);
};
