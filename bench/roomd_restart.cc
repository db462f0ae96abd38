// roomd killed and restarted under two room facades in a loopback-only network namespace: 40 times
// in a row, then once after a 40 s outage. Prints the time from the kill to the moment both facades
// draw each other again (median and maximum over the restarts, and the outage's).
//   bench_roomd_restart [--restarts N] [--outage SECONDS]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/netns.h"
#include "tests/support/roomd_restart.h"

int main(int argc, char** argv) {
  int restarts = 40;
  int outageSeconds = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--restarts") restarts = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--outage") outageSeconds = std::max(0, std::atoi(argv[i + 1]));
  }
  if (!testing_support::OnlyLoopback()) {
    // Everything runs on loopback, in a namespace of its own.
    std::string wrapper = MRTC_BENCH_SOURCE_DIR "/tests/netns_exec";
    std::vector<char*> args{wrapper.data()};
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    args.push_back(self.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(wrapper.c_str(), args.data());
    std::perror("netns_exec");
    return 1;
  }
  const auto roomd = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "server" / "roomd";
  testing_support::RoomdRestartHarness harness(roomd.string(),
                                               std::filesystem::temp_directory_path() / "bench_roomd_restart");
  std::string error;
  if (!harness.Start(&error)) {
    std::fprintf(stderr, "start: %s\n", error.c_str());
    return 1;
  }
  using std::chrono::milliseconds;
  std::vector<double> ms;
  for (int i = 0; i < restarts; ++i) {
    auto took = harness.KillAndRestart(milliseconds(0), std::chrono::seconds(60));
    if (!took) {
      std::fprintf(stderr, "restart %d: no picture again\n%s", i + 1, harness.Transcript().c_str());
      return 1;
    }
    ms.push_back(static_cast<double>(took->count()));
  }
  auto outage = harness.KillAndRestart(std::chrono::seconds(outageSeconds), std::chrono::seconds(60));
  if (!outage) {
    std::fprintf(stderr, "outage: no picture again\n%s", harness.Transcript().c_str());
    return 1;
  }
  std::sort(ms.begin(), ms.end());
  const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
  int errors506 = 0;
  for (const auto& m : harness.members()) errors506 += m->count("error 506");
  std::printf("roomd restart x%d: kill-to-first-frame median %.0f ms, max %.0f ms\n", restarts, median, ms.back());
  std::printf("roomd outage %d s: kill-to-first-frame %lld ms (%lld ms after the restart)\n", outageSeconds,
              static_cast<long long>(outage->count()),
              static_cast<long long>(outage->count() - outageSeconds * 1000LL));
  std::printf("error 506 reports: %d\n", errors506);
  return 0;
}
