// SrsSdp::parse and the SDP summary on arbitrary text; whatever parses must also write without crashing.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    cindra_set_log_threshold(32);
    return true;
  }();
  (void)quiet;
  SrsSdp sdp;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The result is not looked at, so encode also runs on whatever a failed parse left in the
  // object.
  sdp.parse(text);
  std::ostringstream os;
  sdp.encode(os);
  // The first media section is indexed below, so there must be one.
  if (!sdp.media_descs.empty()) {
    sdp.update_ip_port("127.0.0.1", 9);
    sdp.media_descs[0].find_payloads_by_name("opus");
  }
  CindraCore core("dtls", false);
  // The answer is built from the state of the core that read the offer, hence only after a
  // successful parse.
  if (core.parsePublisherOfferSdp(text, "h264", "opus")) {
    core.mockPublisherAnswerSdp(SyntheSdpParams("127.0.0.1", 9, "u", "p", "passive", "AB"), true, true, true);
  }
  return 0;
}
