#pragma once

// The ten KCP envelope keys of the test fixtures (tests/fixtures/kcp/envelope_keys.txt), as
// roomd's --kcp-keys file and the clients share them.

#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::string KcpTestKeysFile() { return std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt"; }

inline std::vector<std::string> KcpTestKeys() {
  std::ifstream f(KcpTestKeysFile());
  std::vector<std::string> keys;
  for (std::string line; std::getline(f, line);) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

}  // namespace testing_support
