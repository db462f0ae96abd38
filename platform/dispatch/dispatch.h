#pragma once

// Everything of platform::dispatch in one include.
#include "platform/dispatch/clock.h"
#include "platform/dispatch/dispatch_queue.h"
#include "platform/dispatch/once.h"
#include "platform/dispatch/run_loop.h"
#include "platform/dispatch/semaphore.h"
#include "platform/dispatch/simulated_clock.h"
#include "platform/dispatch/timer_source.h"
