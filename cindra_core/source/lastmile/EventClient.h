#pragma once

#include <memory>

#include "cindra_core/source/event/event_engine.h"
#include "cindra_core/source/lastmile/LastmileTest.h"

// Owner of one probe run: its event engine and its probe. Released off the loop thread.
class EventClient {
 public:
  EventClient();
  ~EventClient();

  std::shared_ptr<EventEngine> engine;
  std::unique_ptr<LastmileTest> test;
};
