// Compact SDP on the Chromium fixtures: encode and decode time, and the compact size against the
// size of the SDP text (counters "sdp_bytes", "minisdp_bytes", "ratio").
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pc/minisdp/minisdp_decoder.h"
#include "engine/pc/minisdp/minisdp_encoder.h"
#include "engine/pc/minisdp/minisdp_format.h"
#include "engine/pc/minisdp/sdp_text_parser.h"

namespace {

// Measures parsing, encoding and decoding on four SDP files, chosen by the benchmark argument,
// which indexes this array. Each benchmark loads its file before the timed loop, so disk access is
// not measured. The encoding and decoding runs wrap the text in an offer structure and finish by
// reporting the text size, the compact size and their ratio; the parsing run reports bytes per
// second instead.
const char* const kFixtures[] = {"chromium_sendrecv_offer.sdp", "chromium_sendrecv_answer.sdp",
                                 "chromium_recvonly_h264_offer.sdp",
                                 "chromium_recvonly_h264_answer.sdp"};

// The fixtures sit beside this source in the repository.
std::string ReadFixture(const std::string& name) {
  std::string root = __FILE__;
  // Cuts the file name, then the directory, keeping the last slash: "/src/bench/minisdp_codec.cc"
  // becomes "/src/bench", then "/src/". A file that cannot be opened gives an empty string, not an
  // error.
  root = root.substr(0, root.rfind('/'));
  root = root.substr(0, root.rfind('/') + 1);
  std::ifstream in(root + "tests/fixtures/minisdp/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

webrtc::QlvOfferInfo Info(int index) {
  webrtc::QlvOfferInfo info;
  info.sdp = ReadFixture(kFixtures[index]);
  info.stream_url = "webrtc://127.0.0.1/live/stream";
  return info;
}

void SetSizes(benchmark::State& state, const webrtc::QlvOfferInfo& info, int32_t compact) {
  state.SetLabel(kFixtures[state.range(0)]);
  state.counters["sdp_bytes"] = static_cast<double>(info.sdp.size());
  state.counters["minisdp_bytes"] = compact;
  // Text size over compact size, so 6000 bytes packed into 500 give 12. A result of zero or less
  // from the encoder gives 0 and avoids a division by zero.
  state.counters["ratio"] = compact > 0 ? static_cast<double>(info.sdp.size()) / compact : 0;
}

void BM_ParseSdpText(benchmark::State& state) {
  const std::string text = ReadFixture(kFixtures[state.range(0)]);
  for (auto _ : state) {
    webrtc::SdpTextParser parser(text.data(), text.size());
    // The parser is built anew in each iteration, so its construction is part of the time.
    // DoNotOptimize keeps the compiler from discarding the unused result.
    benchmark::DoNotOptimize(parser.Parse());
  }
  state.SetLabel(kFixtures[state.range(0)]);
  state.SetBytesProcessed(state.iterations() * text.size());
}

void BM_EncodeMiniSdp(benchmark::State& state) {
  const webrtc::QlvOfferInfo info = Info(static_cast<int>(state.range(0)));
  // Allocated once outside the loop, so the time covers encoding into a ready buffer.
  std::vector<uint8_t> out(webrtc::MINISDP_MAX_SIZE);
  int32_t n = 0;
  for (auto _ : state) {
    n = webrtc::EncodeMiniSdp(info, out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  SetSizes(state, info, n);
}

void BM_DecodeMiniSdp(benchmark::State& state) {
  const webrtc::QlvOfferInfo info = Info(static_cast<int>(state.range(0)));
  std::vector<uint8_t> message(webrtc::MINISDP_MAX_SIZE);
  int32_t n = webrtc::EncodeMiniSdp(info, message.data(), message.size());
  // Encoding happens once, untimed, to supply the input. Without a message there is nothing to
  // decode, so the benchmark is marked as failed before its loop starts.
  if (n <= 0) {
    state.SkipWithError("encoding failed");
    return;
  }
  for (auto _ : state) {
    // A fresh result per iteration keeps fields of the previous decode from carrying over;
    // creating and destroying it is included in the time.
    webrtc::QlvOfferInfo decoded;
    benchmark::DoNotOptimize(webrtc::DecodeMiniSdp(message.data(), n, &decoded));
  }
  SetSizes(state, info, n);
}

void BM_EncodeMiniSdpWrapped(benchmark::State& state) {
  webrtc::QlvOfferInfo info = Info(static_cast<int>(state.range(0)));
  // These two fields and the larger output buffer are all that differs from BM_EncodeMiniSdp, so
  // comparing the two shows the cost of the wrapping.
  info.stun_message_type = 0x0001;
  info.stun_mask = 0xFFFFFFFF;
  std::vector<uint8_t> out(webrtc::MINISDP_MAX_SIZE + 100);
  int32_t n = 0;
  for (auto _ : state) {
    n = webrtc::EncodeMiniSdp(info, out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  SetSizes(state, info, n);
}

// The range must stay within kFixtures: arguments 0 to 3 for its four entries.
BENCHMARK(BM_ParseSdpText)->DenseRange(0, 3);
BENCHMARK(BM_EncodeMiniSdp)->DenseRange(0, 3);
BENCHMARK(BM_DecodeMiniSdp)->DenseRange(0, 3);
BENCHMARK(BM_EncodeMiniSdpWrapped)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
