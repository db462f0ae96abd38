#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One data-channel message: bytes and whether they are binary (else UTF-8 text).
struct MCloudRTCDataBuffer {
  MCloudRTCDataBuffer() = default;
  MCloudRTCDataBuffer(std::vector<uint8_t> d, bool binary) : data(std::move(d)), isBinary(binary) {}
  static MCloudRTCDataBuffer initWithData(std::vector<uint8_t> d, bool binary) {
    return MCloudRTCDataBuffer(std::move(d), binary);
  }
  std::vector<uint8_t> data;
  bool isBinary = false;
};
