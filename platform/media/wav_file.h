#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace platform::media {

// 16-bit PCM WAV files.
struct WavData {
  int sample_rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;  // interleaved
};

// Reads a 16-bit PCM WAV file; nullopt for anything else or a damaged file.
std::optional<WavData> ReadWavFile(const std::string& path);

// Writes samples as they come and fixes the header sizes on Close (and in the destructor).
class WavWriter {
 public:
  WavWriter(const std::string& path, int sample_rate, int channels);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return file_ != nullptr; }
  void Write(const int16_t* samples, size_t count);
  void Close();

 private:
  std::FILE* file_ = nullptr;
  int sample_rate_;
  int channels_;
  uint32_t data_bytes_ = 0;
};

}  // namespace platform::media
