#pragma once

#include <fstream>
#include <string>

namespace testing_support {

// True inside a network namespace whose only interface is loopback (tests/netns_exec): the only
// place where a test may change packet filtering or add links of its own.
inline bool OnlyLoopback() {
  std::ifstream dev("/proc/self/net/dev");  // per network namespace, unlike /sys/class/net
  std::string line;
  int interfaces = 0;
  while (std::getline(dev, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name != "lo") return false;
    ++interfaces;
  }
  return interfaces == 1;
}

}  // namespace testing_support
