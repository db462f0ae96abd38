/*
 * Reads whole 16-bit WAV files into memory and writes them piece by piece. The reader loads the
 * file, walks its chunks from byte 12 and returns at the first data chunk, provided that a format
 * chunk came before it. The writer puts down a 44-byte header with zero lengths, appends samples
 * behind it while counting the bytes, and Close rewrites the header with that count. Numbers pass
 * through byte-wise helpers, so the result does not depend on the machine's byte order.
 */
#include "platform/media/wav_file.h"

#include <cstring>

namespace platform::media {
namespace {

// The top byte is widened before its shift, since 0x80 shifted by 24 does not fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void WriteHeader(std::FILE* f, int rate, int channels, uint32_t data_bytes) {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, uint16_t(channels));
  Put32(h + 24, uint32_t(rate));
  // 48000 Hz stereo gives 48000 * 2 * 2 = 192000 bytes per second, in frames of 4 bytes.
  Put32(h + 28, uint32_t(rate * channels * 2));
  Put16(h + 32, uint16_t(channels * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof(h), f);
}

}  // namespace

std::optional<WavData> ReadWavFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  WavData wav;
  bool have_fmt = false;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const uint8_t* c = bytes.data() + pos;
    uint32_t size = Le32(c + 4);
    size_t body = pos + 8;
    size_t avail = bytes.size() - body;
    if (std::memcmp(c, "fmt ", 4) == 0) {
      if (size < 16 || avail < 16) return std::nullopt;
      uint16_t format = Le16(c + 8);
      wav.channels = Le16(c + 10);
      wav.sample_rate = int(Le32(c + 12));
      uint16_t bits = Le16(c + 22);
      if ((format != 1 && format != 0xFFFE) || bits != 16 || wav.channels <= 0) return std::nullopt;
      have_fmt = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      if (!have_fmt) return std::nullopt;
      size_t len = size > avail ? avail : size;  // a header left unfinished by a killed writer
      // An odd trailing byte is dropped: 7 bytes give 3 samples.
      wav.samples.resize(len / 2);
      for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = int16_t(Le16(bytes.data() + body + 2 * i));
      return wav;
    }
    if (size > avail) break;
    // Chunks start on even offsets, so a 5-byte body moves the scan on by 6.
    pos = body + size + (size & 1);
  }
  return std::nullopt;
}

WavWriter::WavWriter(const std::string& path, int sample_rate, int channels)
    : sample_rate_(sample_rate), channels_(channels) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_) WriteHeader(file_, sample_rate_, channels_, 0);
}

WavWriter::~WavWriter() { Close(); }

void WavWriter::Write(const int16_t* samples, size_t count) {
  if (!file_ || count == 0) return;
  std::vector<uint8_t> out(count * 2);
  for (size_t i = 0; i < count; ++i) Put16(out.data() + 2 * i, uint16_t(samples[i]));
  // Counts the bytes fwrite accepted, not those asked for, so the final header matches the file
  // after a short write.
  data_bytes_ += uint32_t(std::fwrite(out.data(), 1, out.size(), file_));
}

void WavWriter::Close() {
  // Makes a second Close harmless, such as the destructor's after an explicit one.
  if (!file_) return;
  WriteHeader(file_, sample_rate_, channels_, data_bytes_);
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace platform::media
