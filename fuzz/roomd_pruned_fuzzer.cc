// roomd's readers of the pruned mode: the one-shot "mrtc_join" and the room texts of the data
// channels, alone and through the signalling core. Lines of the input: the first is a join message;
// the others are data-channel texts of two joined members (odd lines from the second), each also
// tried with the two-byte prefix of the UDP signalling mode.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/room/RoomdSignalCore.h"
#include "server/signal/RoomdMessageReader.h"
#include "server/signal/RoomdPrunedReader.h"

namespace {

// A media side that makes every connection and answers nothing else.
class FakePlane : public NullRoomMediaPlane {
 public:
  std::optional<PrunedServerSide> prunedConnection(int64_t, const roomd::PrunedParticipant&, std::string*) override {
    PrunedServerSide side;
    side.iceUfrag = "ufrag123";
    side.icePwd = "pwd";
    side.dtlsRole = "passive";
    side.dtlsFingerprint = "AB:CD";
    side.ip = "127.0.0.1";
    side.port = 9;
    return side;
  }
  void sendData(int64_t, const std::string&, const std::string& text) override {
    // What roomd sends back is one JSON object.
    if (!RoomdMessageReader::parseObject(text)) __builtin_trap();
  }
};

std::string Join(int64_t user) {
  return R"({"mrtc":"mrtc_join","transaction":"t)" + std::to_string(user) +
         R"(","version":"mrtc_v4","body":{"appId":"a","roomName":"r","userId":)" + std::to_string(user) +
         R"(,"display":"d","roomConfig":{"subscribeMode":"auto"},"participants":[)"
         R"({"ptype":"publisher","encryptMode":"dtls","sdpInfo":{"clientIceUfrag":"abcd","clientIcePwd":)"
         R"("0123456789012345678901","clientDtlsFingerprint":"AB","clientDtlsHashing":"sha-256","streams":[)"
         R"({"mid":"0","type":"audio","codec":"opus","pt":111,"ssrc":1},{"mid":"1","type":"video","codec":"h264",)"
         R"("pt":96,"ssrc":2},{"mid":"2","type":"data"}]}},)"
         R"({"ptype":"subscriber","encryptMode":"dtls","sdpInfo":{"clientIceUfrag":"efgh","clientIcePwd":)"
         R"("0123456789012345678901","clientDtlsFingerprint":"AB","clientDtlsHashing":"sha-256","streams":[)"
         R"({"mid":"0","type":"audio","codec":"opus","pt":111,"ssrc":3},{"mid":"1","type":"video","codec":"h264",)"
         R"("pt":96,"ssrc":4},{"mid":"2","type":"data"}]}}]}})";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (auto message = RoomdMessageReader::parseObject(input)) {
    std::string error;
    (void)roomd::RoomdPrunedReader::readJoin(*message, &error);
  }
  (void)roomd::RoomdPrunedReader::readText(input);

  uint64_t next = 0;
  std::vector<int64_t> handles;
  auto plane = std::make_shared<FakePlane>();
  RoomdSignalCore core({}, [](uint64_t, const std::string&) {}, [&] { return ++next; }, plane);
  core.receive(1, Join(7), 0);
  core.receive(2, Join(8), 0);
  // The ids drawn: sessions and handles of both joins.
  for (uint64_t id = 1; id <= next; ++id) handles.push_back(static_cast<int64_t>(id));
  size_t start = 0;
  int line = 0;
  int64_t now = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string text = input.substr(start, end - start);
    if (line == 0) core.receive(3, text, now);
    for (int64_t h : handles) {
      if ((h & 1) == (line & 1)) {
        core.mediaData(h, "MRTC_CLIENT_SIGNAL", text);
        core.mediaData(h, "MRTC_CLIENT_SIGNAL", std::string("\0\x05", 2) + text);
      }
    }
    now += 1000;
    core.tick(now);
    start = end + 1;
    ++line;
  }
  for (int64_t h : handles) core.mediaHangup(h, "gone");
  return 0;
}
