// H.265 NAL-unit scanning and parameter-set parsing throughput, ours beside ffmpeg's hevc
// parser on the same libx265 stream. Each pair is registered together so the report shows
// them on adjacent lines (bytes_per_second).
//
//   bench_h265_bitstream_bench [--stream=FILE.hevc] [benchmark flags]
// Without --stream a 1280x720 stream is made with the ffmpeg command-line tool.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/common_video/h265/h265_bitstream_parser.h"
#include "engine/common_video/h265/h265_common.h"
#include "engine/common_video/h265/h265_pps_parser.h"
#include "engine/common_video/h265/h265_sps_parser.h"
#include "engine/common_video/h265/h265_vps_parser.h"

namespace {

// Holds the whole input in memory. LoadStream fills it from main before the benchmarks run, and
// they only read it, so file access is not part of the figures.
std::vector<uint8_t>& Stream() {
  static std::vector<uint8_t> stream;
  return stream;
}

// VPS, SPS and PPS of the stream, Annex B.
std::vector<uint8_t>& ParameterSets() {
  static std::vector<uint8_t> sets;
  return sets;
}

// Returns a copy of the first SPS without its start code but with its two-byte NAL header, or an
// empty vector if the stream has none.
std::vector<uint8_t> SpsNalu() {
  const std::vector<uint8_t>& s = Stream();
  for (const auto& index : webrtc::H265::FindNaluIndices(s.data(), s.size())) {
    if (webrtc::H265::ParseNaluType(s[index.payload_start_offset]) == webrtc::H265::kSps) {
      return {s.begin() + index.payload_start_offset,
              s.begin() + index.payload_start_offset + index.payload_size};
    }
  }
  return {};
}

// Reads the file and gathers its leading parameter sets. A file that can't be opened reads as
// empty, so it gives false just like a stream without parameter sets.
bool LoadStream(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Stream().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<uint8_t>& s = Stream();
  for (const auto& index : webrtc::H265::FindNaluIndices(s.data(), s.size())) {
    uint8_t type = webrtc::H265::ParseNaluType(s[index.payload_start_offset]);
    // The range test works because the standard numbers the three types in a row: VPS 32, SPS 33,
    // PPS 34.
    if (type < webrtc::H265::kVps || type > webrtc::H265::kPps) continue;
    // The indices point past the start code, so one is written before each unit; the parsers need
    // it to find where units begin.
    ParameterSets().insert(ParameterSets().end(), {0, 0, 0, 1});
    ParameterSets().insert(ParameterSets().end(), s.begin() + index.payload_start_offset,
                           s.begin() + index.payload_start_offset + index.payload_size);
    // Stops at the first PPS, because the stream may repeat its parameter sets at later key
    // frames.
    if (type == webrtc::H265::kPps) break;
  }
  return !s.empty() && !ParameterSets().empty();
}

// ffmpeg's hevc parser: start-code search, access-unit split and header parsing.
void FfmpegParse(const std::vector<uint8_t>& data, benchmark::State& state) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  for (auto _ : state) {
    // A new parser for each round, so that no partly collected access unit is carried over from
    // the round before; the codec context is shared by all rounds.
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_HEVC);
    size_t offset = 0;
    int frames = 0;
    while (true) {
      uint8_t* out = nullptr;
      int out_size = 0;
      const int chunk = static_cast<int>(std::min<size_t>(65536, data.size() - offset));
      // The parser may take less than it is offered, so the offset moves by `used` and the rest is
      // offered again. Once the data runs out, the call gets a null pointer and size 0, which
      // makes it give out the last access unit.
      int used = av_parser_parse2(parser, context, &out, &out_size,
                                  chunk > 0 ? data.data() + offset : nullptr, chunk,
                                  AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      offset += static_cast<size_t>(used);
      if (out_size > 0) ++frames;
      // Tested after the call, not before it, so that the closing empty call is made and its frame
      // counted.
      if (chunk == 0) break;
    }
    benchmark::DoNotOptimize(frames);
    av_parser_close(parser);
  }
  avcodec_free_context(&context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_NalScan_Ours(benchmark::State& state) {
  const std::vector<uint8_t>& s = Stream();
  for (auto _ : state) {
    auto indices = webrtc::H265::FindNaluIndices(s.data(), s.size());
    benchmark::DoNotOptimize(indices.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

// Our scan plus SPS/PPS parsing of the whole stream (the encoder's bitstream parser).
void BM_StreamParse_Ours(benchmark::State& state) {
  const std::vector<uint8_t>& s = Stream();
  for (auto _ : state) {
    // Built anew each round, so the parameter sets are parsed into an empty parser every time, and
    // its construction is part of the time.
    webrtc::H265BitstreamParser parser;
    parser.ParseBitstream(s.data(), s.size());
    benchmark::DoNotOptimize(parser.sps());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

void BM_StreamParse_Ffmpeg(benchmark::State& state) { FfmpegParse(Stream(), state); }

void BM_ParameterSets_Ours(benchmark::State& state) {
  const std::vector<uint8_t>& sets = ParameterSets();
  for (auto _ : state) {
    webrtc::H265BitstreamParser parser;
    parser.ParseBitstream(sets.data(), sets.size());
    benchmark::DoNotOptimize(parser.pps());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sets.size()));
}

void BM_ParameterSets_Ffmpeg(benchmark::State& state) { FfmpegParse(ParameterSets(), state); }

void BM_SpsParse_Ours(benchmark::State& state) {
  std::vector<uint8_t> sps = SpsNalu();
  for (auto _ : state) {
    // ParseSps is given the data after the two-byte NAL header; the byte rate below still counts
    // the whole unit.
    auto parsed = webrtc::H265SpsParser::ParseSps(sps.data() + 2, sps.size() - 2);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sps.size()));
}

}  // namespace

BENCHMARK(BM_NalScan_Ours);
BENCHMARK(BM_StreamParse_Ours);
BENCHMARK(BM_StreamParse_Ffmpeg);
BENCHMARK(BM_ParameterSets_Ours);
BENCHMARK(BM_ParameterSets_Ffmpeg);
BENCHMARK(BM_SpsParse_Ours);

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_QUIET);
  std::string path;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    // Takes out this program's own option and leaves the others, program name included, for the
    // benchmark library. The 9 is the length of the prefix: "--stream=a.hevc" gives "a.hevc". If
    // the option is repeated, the last one counts.
    if (std::strncmp(argv[i], "--stream=", 9) == 0) {
      path = argv[i] + 9;
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() / "h265_bitstream_bench.hevc").string();
    // repeat-headers writes the parameter sets at every key frame, and keyint=25 sets the longest
    // distance between key frames, so 100 frames carry them at least four times. An existing file
    // of that name is overwritten.
    std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1280x720:rate=25 -frames:v 100 "
        "-pix_fmt yuv420p -c:v libx265 -preset ultrafast "
        "-x265-params log-level=error:repeat-headers=1:keyint=25 -f hevc '" + path + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "could not make a stream with ffmpeg; pass --stream=FILE.hevc\n");
      return 1;
    }
  }
  if (!LoadStream(path)) {
    std::fprintf(stderr, "no H.265 parameter sets in %s\n", path.c_str());
    return 1;
  }
  std::printf("stream: %zu bytes, parameter sets: %zu bytes\n", Stream().size(),
              ParameterSets().size());
  int rest_argc = static_cast<int>(rest.size());
  // Initialize removes the flags it recognises and lowers the count, so it works on the filtered
  // copy of the arguments.
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
