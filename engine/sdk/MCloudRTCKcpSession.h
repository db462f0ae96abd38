#pragma once

#include <utility>

#include "engine/media/sctp/kcp_session.h"

// The KCP conversation of the data channels' KCP mode, as the platform layer shows it: the engine
// has no KCP core of its own, so the embedding SDK installs a factory over its one KCP core.
using MCloudRTCKcpSession = cricket::KcpSession;
using MCloudRTCKcpSessionFactory = cricket::KcpSessionFactory;

// Process-wide; any thread.
inline void MCloudRTCSetKcpSessionFactory(MCloudRTCKcpSessionFactory factory) {
  cricket::SetKcpSessionFactory(std::move(factory));
}
inline std::unique_ptr<MCloudRTCKcpSession> MCloudRTCCreateKcpSession(
    uint32_t conv, MCloudRTCKcpSession::Output output) {
  return cricket::CreateKcpSession(conv, std::move(output));
}
