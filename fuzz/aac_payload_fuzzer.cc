// Hostile AAC inputs: SDP "config" strings into the StreamMuxConfig parser, RTP payloads into the
// LATM and ADTS readers and into the three decoder forms.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/audio_codecs/aac/audio_decoder_aac.h"
#include "engine/modules/audio_coding/codecs/aac/audio_decoder_aac.h"
#include "engine/modules/audio_coding/codecs/aac/latm_stream_mux_config.h"
#include "engine/rtc_base/logging.h"

// The first byte picks the target. Below 64 the rest goes to the two config parsers; otherwise it
// goes to the payload readers and to one decoder chosen by remainder, so 64 takes the second, 65
// the third and 66 the first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and kept for the whole process, so a decoder meets each input with whatever state
  // earlier inputs left in it.
  static std::unique_ptr<webrtc::AudioDecoderAacImpl>* decoders = [] {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    auto* d = new std::unique_ptr<webrtc::AudioDecoderAacImpl>[3];
    webrtc::AudioDecoderAac::Config adts{2, 48000, 48000};
    webrtc::AudioDecoderAac::Config latm{2, 48000, 44100, true, false, 2};
    latm.config = {0x40, 0x00, 0x24, 0x20, 0x3F, 0xC0};
    webrtc::AudioDecoderAac::Config in_band{2, 48000, 44100, true, true};
    d[0] = std::make_unique<webrtc::AudioDecoderAacImpl>(adts);
    d[1] = std::make_unique<webrtc::AudioDecoderAacImpl>(latm);
    d[2] = std::make_unique<webrtc::AudioDecoderAacImpl>(in_band);
    return d;
  }();
  if (size == 0) return 0;
  std::span<const uint8_t> in(data + 1, size - 1);
  if (data[0] < 64) {
    std::string text(in.begin(), in.end());
    webrtc::LatmStreamMuxConfig::ParseHex(text);
    webrtc::LatmStreamMuxConfig::Parse(in);
    return 0;
  }
  if (auto frame = webrtc::ReadLatmPayload(in)) {
    // The returned view must lie inside the input; the trap makes the fuzzer report a breach.
    if (frame->data() < in.data() || frame->data() + frame->size() > in.data() + in.size()) __builtin_trap();
  }
  if (auto header = webrtc::AdtsHeaderLength(in)) {
    if (*header > in.size()) __builtin_trap();
  }
  std::vector<int16_t> out(2048 * 2);
  webrtc::AudioDecoder::SpeechType type;
  int n = decoders[data[0] % 3]->Decode(in, out.data(), out.size(), &type);
  // Compared as int: against a size_t, a negative result would turn into a huge number and trap.
  if (n > static_cast<int>(out.size())) __builtin_trap();
  return 0;
}
