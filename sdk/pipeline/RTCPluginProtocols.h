#pragma once

// Makes the SDK's plug-in protocols known by name ("MirelRtcBeautyManager",
// "MirelRtcVideoProcessManager", "MirelRtcAudioProcessManager", "RTCScreenAppCapturer",
// "RTCScreenSystemHostCapturer"), so that RTCExtensionFactory
// accepts a linked-in class of the same name only when it conforms. Idempotent, any thread.
// Without a linked-in class the lookup fails and the feature stays off.
void RTCRegisterPluginProtocols();
