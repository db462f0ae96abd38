#pragma once

#include <cstdint>
#include <memory>

#include "engine/sdk/MCloudRTCDataBuffer.h"
#include "engine/sdk/MCloudRTCDataChannel.h"
#include "engine/sdk/MCloudRTCRtpTransceiver.h"

class RtcJanusConnection;

// What a connection wrapper reports to its owner (the session). Every call comes on the media
// engine's signalling thread and may call back into the wrapper.
class RtcConnectionDelegate {
 public:
  virtual ~RtcConnectionDelegate() = default;

  // didChangeIceConnectionState: an MCloudRTCIceConnectionState value.
  virtual void rtcConnection(RtcJanusConnection* connection, int64_t state) = 0;
  // didStartReceivingOnTransceiver
  virtual void rtcConnection(RtcJanusConnection* connection,
                             std::shared_ptr<MCloudRTCRtpTransceiver> transceiver) = 0;
  // dataChannel:didReceiveMessageWithBuffer:
  virtual void rtcConnection(RtcJanusConnection* connection, MCloudRTCDataChannel* dataChannel,
                             const MCloudRTCDataBuffer& buffer) = 0;
  // didOpenDataChannel (optional; the wrapper does not send it).
  virtual void rtcConnection(RtcJanusConnection* connection,
                             std::shared_ptr<MCloudRTCDataChannel> dataChannel) {
    (void)connection, (void)dataChannel;
  }
};
