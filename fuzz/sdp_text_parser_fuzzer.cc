// SDP text of the compact SDP codec: parse, and print what was parsed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/pc/minisdp/sdp_text_parser.h"
#include "engine/pc/minisdp/sdp_text_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy, so that a read past the text is caught.
  std::unique_ptr<char[]> text(new char[size ? size : 1]);
  std::copy(data, data + size, text.get());
  webrtc::SdpTextParser parser(text.get(), size);
  bool ok = parser.Parse();
  if (ok) {
    std::string written = webrtc::SdpTextWriter::WriteSession(*parser.session());
    webrtc::SdpTextParser again(written.data(), written.size());
    again.Parse();
  } else if (parser.error_text().find(", line ") == std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
