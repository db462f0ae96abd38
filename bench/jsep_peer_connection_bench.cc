// SDP parse+write on the JSEP fixtures, and createOffer-to-open-data-channel between two of our peer
// connections on 127.0.0.1; beside it, the same figure for two connections inside headless Chromium
// (run in a loopback-only namespace when this runs as root; skipped otherwise).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/pc/webrtc_sdp.h"
#include "tests/support/chromium_peer.h"
#include "tests/support/engine_peer.h"

namespace {

std::string SourceDir() {
  const char* env = getenv("MRTC_SOURCE_DIR");
  if (env) return env;
  // bench programs run from the build tree: walk up to the checkout.
  auto p = std::filesystem::current_path();
  while (!p.empty() && p != p.root_path()) {
    if (std::filesystem::exists(p / "tests/fixtures/jsep")) return p.string();
    p = p.parent_path();
  }
  return ".";
}

std::vector<std::string> Fixtures() {
  std::vector<std::string> out;
  for (const char* dir : {"/tests/fixtures/jsep", "/tests/fixtures/sdp"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(SourceDir() + dir, ec)) {
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      out.push_back(s.str());
    }
  }
  return out;
}

void BM_SdpParseAndWrite(benchmark::State& state) {
  auto fixtures = Fixtures();
  if (fixtures.empty()) return state.SkipWithError("no fixtures found (set MRTC_SOURCE_DIR)");
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& f : fixtures) {
      auto d = webrtc::SdpDeserialize(f);
      std::string w = webrtc::SdpSerialize(*d);
      benchmark::DoNotOptimize(w);
      bytes += f.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["descriptions"] = static_cast<double>(fixtures.size());
}
BENCHMARK(BM_SdpParseAndWrite);

// As the Chromium figure below is taken: the connections exist before the clock starts, and their
// teardown is not timed.
void BM_EngineCreateOfferToOpenDataChannel(benchmark::State& state) {
  auto fa = webrtc::PeerConnectionFactory::Create(), fb = webrtc::PeerConnectionFactory::Create();
  for (auto _ : state) {
    auto a = std::make_unique<test_support::EnginePeer>(fa);
    auto b = std::make_unique<test_support::EnginePeer>(fb);
    const auto start = std::chrono::steady_clock::now();
    a->CreateChannel("bench");
    std::string offer = a->MakeLocal(true);
    b->SetRemote(webrtc::SdpType::kOffer, offer);
    std::string answer = b->MakeLocal(false);
    a->SetRemote(webrtc::SdpType::kAnswer, answer);
    if (!b->WaitOpen("bench")) return state.SkipWithError("channel did not open");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    a.reset();
    b.reset();
  }
}
BENCHMARK(BM_EngineCreateOfferToOpenDataChannel)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChromiumCreateOfferToOpenDataChannel(benchmark::State& state) {
  if (geteuid() != 0) return state.SkipWithError("needs a loopback-only namespace (run as root)");
  // The harness inside its own namespace with only lo.
  std::string script = SourceDir() + "/tests/support/netns_chromium_peer.sh";
  for (auto _ : state) {
    test_support::ScriptedPeer chromium(script);
    if (!chromium.WaitEvent("ready", 60)) return state.SkipWithError("chromium did not start");
    Json::Value cmd;
    cmd["op"] = "loopback_bench";
    cmd["iterations"] = 10;
    chromium.Send(cmd);
    auto r = chromium.WaitEvent("bench", 120);
    if (!r) return state.SkipWithError("no figures from chromium");
    double sum = 0;
    for (const auto& v : (*r)["ms"]) sum += v.asDouble();
    state.SetIterationTime(sum / 1000.0 / (*r)["ms"].size());
  }
}
BENCHMARK(BM_ChromiumCreateOfferToOpenDataChannel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
