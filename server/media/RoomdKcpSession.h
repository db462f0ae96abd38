#pragma once

#include "engine/media/sctp/kcp_session.h"

namespace roomd {

// Gives the engine's data-channel transports their KCP conversations over the support library's
// KCP core, for clients whose data channels run on KCP (the UDP signalling mode). Once per process.
void InstallKcpSessions();

}  // namespace roomd
