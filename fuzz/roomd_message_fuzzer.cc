// roomd's reader and dispatcher of client texts: NUL-separated messages on two connections, after
// a login that leaves a session (id 2), a publisher handle (id 3) and a subscriber's feed to find.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/room/RoomdSignalCore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t next = 0;
  RoomdSignalCore core(RoomdSignalCore::Config{}, [](RoomdSignalCore::ConnectionId, const std::string&) {},
                       [&next] { return ++next; });
  core.receive(1,
               R"({"janus":"setup","transaction":"a","body":{"plugin":"janus.plugin.videoroom","app_id":"x",)"
               R"("room_name":"r","id":5,"ptype":"publisher"}})",
               0);
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int64_t now = 0;
  for (int i = 0; i < 16 && start <= input.size(); ++i) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    core.receive(1 + (i & 1), input.substr(start, end - start), now);
    now += 1000;
    start = end + 1;
  }
  core.tick(now + 120000);
  return 0;
}
