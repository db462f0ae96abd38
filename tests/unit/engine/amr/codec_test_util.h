/*
 * Helpers for testing a codec against ffmpeg. A test makes a tone or a coded stream, writes it to
 * a temporary file, lets ffmpeg convert it and reads the result back as 16-bit samples. BestSnr
 * then scores one signal against another without needing to know the codec's delay.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace webrtc::codec_test {

// Each frequency adds up to a quarter of full scale, so four at most fit without overflowing
// int16_t. All channels carry the same signal.
inline std::vector<int16_t> Tone(int rate, int ms, std::vector<double> hz, int channels = 1) {
  std::vector<int16_t> out(size_t(rate) * ms / 1000 * channels);
  for (size_t i = 0; i < out.size(); ++i) {
    double t = double(i / channels) / rate, v = 0;
    for (double f : hz) v += 0.25 * std::sin(2 * M_PI * f * t);
    out[i] = int16_t(std::lround(v * 32767));
  }
  return out;
}

inline std::string Tmp(const std::string& name) { return testing::TempDir() + "codecs_" + name; }

inline void WriteBytes(const std::string& path, const void* data, size_t n) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(n));
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::vector<int16_t> ReadS16(const std::string& path) {
  auto b = ReadBytes(path);
  // An odd last byte is dropped. The bytes are copied as they are, so s16le files need a
  // little-endian host.
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

inline bool Ffmpeg(const std::string& args) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args;
  return std::system(cmd.c_str()) == 0;
}

inline std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof(buf), p)) out += buf;
    pclose(p);
  }
  return out;
}

// Best SNR (dB) of `out` against `ref` over lags -max_lag..max_lag, on the middle of the signal.
inline double BestSnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, int max_lag) {
  double best = -100;
  // Leaves out the first and last fifth, where codecs start up and run out.
  long from = long(ref.size()) / 5, to = long(ref.size()) * 4 / 5;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double sig = 0, err = 0;
    for (long i = from; i < to; ++i) {
      long j = i + lag;
      // Samples without a partner are skipped, so each lag is scored on its overlap alone.
      if (j < 0 || j >= long(out.size())) continue;
      double r = ref[i], d = out[j] - r;
      sig += r * r;
      err += d * d;
    }
    // 200 stands for an exact match, which would otherwise divide by zero. A silent reference or
    // no overlap leaves the result at -100.
    if (sig > 0) best = std::max(best, err == 0 ? 200.0 : 10 * std::log10(sig / err));
  }
  return best;
}

}  // namespace webrtc::codec_test
