// SDP model: parse and write a synthesised description; a pruned-mode summary and a remote offer.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/log/cindra_log.h"
#include "cindra_core/source/sdp/srs_sdp.h"

namespace {

const SyntheSdpParams kServer("127.0.0.1", 40000, "srvU", "server-password-0123456789", "passive", "AB:CD");

// A seven-section description with FlexFEC groups, as the synthesis writes it.
std::string Offer() {
  cindra_set_log_threshold(32);
  CindraCore core("dtls", false);
  // The payload numbers are fixed by the first summary: a minimal local description gives them.
  core.parseSubscriberAnswerSdp(
      "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/SAVPF 111\r\na=mid:0\r\n"
      "a=rtpmap:111 opus/48000/2\r\nm=video 9 RTP/SAVPF 96\r\na=mid:1\r\na=rtpmap:96 H264/90000\r\n"
      "a=fmtp:96 profile-level-id=42e01f\r\n",
      "h264", "opus");
  return core.mockSubscriberAnswerSdp(kServer, {1, 2, 3}, {11, 12, 13}, {21, 22, 23}, true, true, true, 3)
      .value_or(std::string());
}

void BM_SrsSdpParse(benchmark::State& state) {
  cindra_set_log_threshold(32);
  const std::string text = Offer();
  if (text.empty()) state.SkipWithError("no description");
  for (auto _ : state) {
    SrsSdp sdp;
    benchmark::DoNotOptimize(sdp.parse(text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SrsSdpParse);

void BM_SrsSdpEncode(benchmark::State& state) {
  cindra_set_log_threshold(32);
  SrsSdp sdp;
  sdp.parse(Offer());
  for (auto _ : state) {
    std::ostringstream os;
    benchmark::DoNotOptimize(sdp.encode(os));
  }
}
BENCHMARK(BM_SrsSdpEncode);

void BM_CindraCoreSummaryAndOffer(benchmark::State& state) {
  cindra_set_log_threshold(32);
  const std::string text = Offer();
  if (text.empty()) state.SkipWithError("no description");
  for (auto _ : state) {
    CindraCore core("dtls", false);
    benchmark::DoNotOptimize(core.parseSubscriberAnswerSdp(text, "h264", "opus"));
    benchmark::DoNotOptimize(core.mockSubscriberAnswerSdp(kServer, {1, 2}, {11, 12}, {21, 22}, true, true, true, 2));
  }
}
BENCHMARK(BM_CindraCoreSummaryAndOffer);

}  // namespace

BENCHMARK_MAIN();
