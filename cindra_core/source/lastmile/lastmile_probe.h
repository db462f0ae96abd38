#pragma once

#include <cstdint>

#include "cindra_core/source/lastmile/lastmile_result.h"

// The process's one last-mile probe. Both calls hold one process-wide mutex; a start while a probe
// exists does nothing. The result arrives on the probe's own loop thread.
int lastmile_start_test(void* user, const char* host, int32_t port, uint32_t uplink_kbps, uint32_t downlink_kbps,
                        uint64_t token, LastmileResultCallback callback);
void lastmile_stop_test();
