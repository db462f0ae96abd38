// Hostile AMR-WB RTP payloads into the octet-aligned reader and the decoder, with a small output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/modules/audio_coding/codecs/amr/amr_wb_payload.h"
#include "engine/modules/audio_coding/codecs/amr/audio_decoder_amr.h"
#include "engine/rtc_base/logging.h"

// Parses the input as one payload, traps if a frame lies outside it, then gives the same bytes to
// a decoder that is built once and kept, so its state carries over between inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static webrtc::AudioDecoderAmrImpl* decoder = [] {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    return new webrtc::AudioDecoderAmrImpl();
  }();
  std::span<const uint8_t> in(data, size);
  auto payload = webrtc::AmrWbPayload::Parse(in);
  if (payload) {
    // One payload header byte, then one table-of-contents byte per frame: two frames of 10 bytes
    // need 1 + 2 * 11 = 23 bytes of input.
    size_t total = 1;
    for (const auto& f : payload->frames) {
      if (f.data.data() < data || f.data.data() + f.data.size() > data + size) __builtin_trap();
      total += 1 + f.data.size();
    }
    if (total > size) __builtin_trap();
  }
  std::vector<int16_t> out(960);
  webrtc::AudioDecoder::SpeechType type;
  int n = decoder->Decode(in, out.data(), out.size(), &type);
  // The cast keeps the comparison signed, so a negative n passes.
  if (n > static_cast<int>(out.size())) __builtin_trap();
  return 0;
}
