#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reads an annotated hex fixture: hex byte pairs, '#' starts a comment.
inline std::vector<uint8_t> ReadHexFixture(const std::string& relative_path) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR) + "/" + relative_path);
  std::vector<uint8_t> out;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string w;
    while (words >> w) out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
  }
  return out;
}
