/*
 * Lays the given encodings over the sender's current parameters, so engine fields the platform
 * record lacks keep their values.
 */
#include "engine/sdk/MCloudRTCRtpSender.h"

bool MCloudRTCRtpSender::setParameters(const MCloudRTCRtpParameters& parameters) {
  return native_->SetParameters(parameters.ToNative(native_->GetParameters())).ok();
}
