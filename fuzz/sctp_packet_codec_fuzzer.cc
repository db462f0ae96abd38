// Hostile datagrams into the SCTP packet codec's decoders (marked SCTP packets and raw KCP blocks),
// with output buffers of every size, and a round trip of whatever decodes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/media/sctp/sdes_aes_codec.h"
#include "engine/rtc_base/logging.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cricket::SdesAesCodec* codec = [] {
    rtc::LogMessage::LogToDebug(rtc::LS_NONE);
    auto* c = new cricket::SdesAesCodec();
    c->Init("0123456789abcdefSALTSALTSALTSA", "0123456789abcdefSALTSALTSALTSA");
    return c;
  }();
  if (size < 2) return 0;
  const int capacity = data[0] * 16 + data[1];
  data += 2;
  size -= 2;
  std::vector<uint8_t> in(data, data + size);
  // Half the inputs carry the mark so that the decipher step is reached.
  if (in.size() >= 8 && (capacity & 1)) std::memcpy(in.data(), "\x13\x88\x13\x88\xff\xff\xff\xff", 8);
  std::vector<uint8_t> out(capacity);
  int len = capacity;
  if (codec->on_read_data(in.data(), static_cast<int>(in.size()), out.data(), &len) == 0) {
    if (len < 0 || len > capacity) __builtin_trap();
    std::vector<uint8_t> again(2048);
    int alen = static_cast<int>(again.size());
    if (len <= 1200 && codec->on_write_data(out.data(), len, again.data(), &alen) != 0) __builtin_trap();
  }
  len = capacity;
  if (codec->on_read_raw(in.data(), static_cast<int>(in.size()), out.data(), &len) == 0 &&
      (len < 0 || len > capacity)) {
    __builtin_trap();
  }
  len = capacity;
  codec->on_write_raw(in.data(), static_cast<int>(in.size()), out.data(), &len);
  return 0;
}
