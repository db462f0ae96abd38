// roomd's readers of outside input: client messages and the signalling core behind them (each
// input line is one message, after a login whose ids are fixed: room 1, session 2, handle 3), and
// the collector's Base64 and multipart readers.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/collect/RoomdMultipartReader.cc"
#include "server/room/RoomdSignalCore.cc"
#include "server/signal/RoomdMessageReader.cc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  (void)RoomdMessageReader::parseObject(input);
  (void)RoomdMultipartReader::read(input, "b");
  (void)RoomdMultipartReader::boundaryOf(input);

  uint64_t next = 0;
  size_t sent = 0;
  RoomdSignalCore core({}, [&](uint64_t, const std::string&) { ++sent; }, [&] { return ++next; });
  core.receive(1, R"({"janus":"setup","transaction":"t","body":{"plugin":"janus.plugin.videoroom",)"
                  R"("app_id":"a","room_name":"r","id":7,"ptype":"publisher"}})", 0);
  int64_t now = 0;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    size_t before = sent;
    core.receive(1 + (start & 1), input.substr(start, end - start), now);
    // Every message gets at least one answer.
    if (sent == before) __builtin_trap();
    now += 1000;
    core.tick(now);
    start = end + 1;
  }
  return 0;
}
