// Received SEI units read by the session and multi-channel Opus layouts read from SDP: no crash, no
// read past the input. Written units read back as they were written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/api/audio_codecs/audio_format.h"
#include "engine/modules/audio_coding/codecs/opus/audio_decoder_multi_channel_opus.h"
#include "sdk/MirelRtcRoom/common/RtcSeiMessageCtr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  for (const char* codec : {"H264", "H265"}) RtcSeiMessageCtr::formatNSData(input, codec);

  if (size > 0 && size < 1300) {
    const std::vector<uint8_t> msg(data, data + size);
    std::vector<uint8_t> buffer(RtcSeiMessageCtr::kSeiBufferSize);
    const int32_t n = RtcSeiMessageCtr::createH264SEI(buffer, msg);
    // The reader is given the unit without its first 4 bytes, so a result of 4 or less, failures
    // included, leaves nothing to read back.
    if (n > 4) {
      auto back = RtcSeiMessageCtr::formatNSData(std::span<const uint8_t>(buffer.data() + 4, n - 4), "H264");
      // A written unit must be recognised and give back exactly the message that went in.
      if (!back || *back != msg) abort();
    }
  }

  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('|');
  // "2|10,1" gives num_streams "2", coupled_streams "1" and channel_mapping "0,1"; the channel
  // count comes from the same first byte, '2' being 50, and 50 % 9 = 5. When '|' is the last
  // character, cut + 2 is one past the size and substr would throw, hence the clamp.
  webrtc::SdpAudioFormat format("multiopus", 48000, size ? data[0] % 9 : 0,
                                {{"num_streams", text.substr(0, cut)},
                                 {"coupled_streams", cut == std::string::npos ? "" : text.substr(cut + 1, 1)},
                                 {"channel_mapping", cut == std::string::npos ? "" : text.substr(cut + 2 < size ? cut + 2 : size)}});
  // A decoder is created only from a config that SdpToConfig accepted.
  if (auto config = webrtc::AudioDecoderMultiChannelOpus::SdpToConfig(format)) {
    webrtc::AudioDecoderMultiChannelOpus::Create(*config);
  }
  return 0;
}
