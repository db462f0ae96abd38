#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/pc/minisdp/sdp_text_model.h"

namespace webrtc {

// Tokens between separators. A run of separators counts as one; a separator at the very start gives
// one empty first token; a trailing separator gives no empty last token; empty input gives none.
std::vector<std::string_view> SplitString(const char* bytes, size_t length, char separator);
std::vector<std::string_view> SplitString(std::string_view text, char separator);

// The text before the first `character` and the offset just after it; the whole text and no offset
// when the character does not occur.
std::pair<std::string_view, std::optional<size_t>> SplitOnce(const char* bytes, size_t length,
                                                             char character);

// Leading blanks, one optional sign, then the leading digits; 0 without digits. Saturates far above
// 2^32 so that range tests reject huge numbers instead of wrapping them.
int64_t SdpDecimalValue(std::string_view text);

// Reads SDP text, in place and never past `length`, into an SdpSession. One parser serves one text,
// on one thread. Address families, ports, ICE/DTLS values, codecs, header extensions, SSRCs and
// candidates become fields; other attributes are kept as text.
class SdpTextParser {
 public:
  static constexpr int kNoError = -1;
  static constexpr int kFormatError = 1;
  static constexpr int kParamError = 2;
  static constexpr int kUnknownLine = 3;

  SdpTextParser(const char* text, size_t length);

  // True when every line was accepted. On false, error_code()/error_text() name the first rejected
  // line and session() holds what was parsed before it.
  bool Parse();

  std::shared_ptr<SdpSession> session() const { return session_; }
  int error_code() const { return error_code_; }
  const std::string& error_text() const { return error_text_; }

 private:
  bool HandleLine(std::string_view line);
  bool HandleOrigin(std::string_view content);
  bool HandleConnection(std::string_view content);
  bool HandleMedia(std::string_view content);
  bool HandleAttribute(std::string_view line, std::string_view content);
  bool HandleSessionAttribute(std::string_view name, std::string_view value);
  bool HandleMediaAttribute(std::string_view name, std::string_view value);
  void FileMedia();
  bool Fail(int code, const std::string& message);

  const char* text_;
  size_t length_;
  int error_code_ = kNoError;
  std::string error_text_;
  std::shared_ptr<SdpSession> session_;
  std::shared_ptr<SdpMedia> media_;
  uint32_t media_counter_ = 0;
  uint32_t line_counter_ = 0;
};

}  // namespace webrtc
