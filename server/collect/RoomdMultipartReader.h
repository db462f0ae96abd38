#pragma once

#include <optional>
#include <string>
#include <vector>

// Reads a multipart/form-data body. Bounds-checked; a body it cannot read gives nothing.
class RoomdMultipartReader {
 public:
  struct Part {
    std::string name;
    std::optional<std::string> fileName;
    std::string contentType;
    std::string data;
  };

  // The boundary parameter of a Content-Type value; empty when absent or not multipart/form-data.
  static std::string boundaryOf(const std::string& contentType);
  static std::optional<std::vector<Part>> read(const std::string& body, const std::string& boundary);
};
