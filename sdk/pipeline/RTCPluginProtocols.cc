/*
 * Registers the plug-in interfaces with the shared extension registry, pairing each C++ type with
 * the name constant under which its implementation is looked up.
 */
#include "sdk/pipeline/RTCPluginProtocols.h"

#include <mutex>

#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"
#include "sdk/capture/MirelRtcAudioProcessManager.h"
#include "sdk/capture/RTCScreenVideoCapturer.h"
#include "sdk/pipeline/MirelRtcBeautyManager.h"
#include "sdk/pipeline/MirelRtcVideoProcessManager.h"

void RTCRegisterPluginProtocols() {
  static std::once_flag once;
  // Concurrent first callers wait here until the registration has finished, so each caller returns
  // with all the names in place.
  std::call_once(once, [] {
    auto& registry = RTCExtensionRegistry::shared();
    registry.registerProtocol<MirelRtcBeautyManager>(kRtcExtBeautyManager);
    registry.registerProtocol<MirelRtcVideoProcessManager>(kRtcExtVideoProcessManager);
    registry.registerProtocol<MirelRtcAudioProcessManager>(kRtcExtAudioProcessManager);
    registry.registerProtocol<RTCScreenAppCapturer>(kRtcExtScreenAppCapturer);
    registry.registerProtocol<RTCScreenSystemHostCapturer>(kRtcExtScreenSystemHostCapturer);
  });
}
