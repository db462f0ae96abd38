#include "cindra_core/source/sdp/srs_sdp_text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "cindra_core/source/log/cindra_log.h"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses [+-]digits at `pos`; saturation is reported as failure.
bool ParseInt(std::string_view text, size_t* pos, int64_t* value) {
  size_t i = *pos;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !IsDigit(text[i])) return false;
  uint64_t v = 0;
  const uint64_t limit = negative ? uint64_t{1} << 63 : std::numeric_limits<int64_t>::max();
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    uint64_t d = static_cast<uint64_t>(text[i] - '0');
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  *value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  *pos = i;
  return true;
}

}  // namespace

std::vector<std::string> srs_string_split(const std::string& text, const std::string& delim) {
  std::vector<std::string> pieces;
  if (delim.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  size_t start = 0;
  while (true) {
    size_t at = text.find(delim, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + delim.size();
  }
}

std::string srs_join(const std::vector<std::string>& pieces, const std::string& sep) {
  std::string out;
  for (const auto& p : pieces) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

std::string srs_fmt(const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(buffer)) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

bool srs_leading_int(std::string_view text, int64_t* value) {
  size_t pos = 0;
  return ParseInt(text, &pos, value);
}

std::string srs_trim_left_blanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return std::string(text.substr(i));
}

std::string srs_mask_secrets(const std::string& line) {
  static const char* const kMarkers[] = {"ice-pwd:", "inline:"};
  std::string out = line;
  for (const char* marker : kMarkers) {
    size_t at = out.find(marker);
    if (at != std::string::npos) {
      out = out.substr(0, at + std::char_traits<char>::length(marker)) + "***";
    }
  }
  return out;
}

int srs_error_new_at(const char* file, int line, int code, const char* format, ...) {
  char buffer[8192];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n < 0) buffer[0] = '\0';
  cindra_log_at(CINDRA_LOG_ERROR, file, line, "srs_error_new, msg:%s", buffer);
  return code;
}

int srs_fetch_failed_at(const char* file, int line) {
  cindra_log_at(CINDRA_LOG_WARN, file, line, "fetch failed");
  return kSrsErrorSdp;
}

void SrsTextReader::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

bool SrsTextReader::ReadToken(std::string* out) {
  SkipSpace();
  size_t start = pos_;
  while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
  if (pos_ == start) return false;
  out->assign(text_.substr(start, pos_ - start));
  return true;
}

bool SrsTextReader::ReadInt64(int64_t* out) {
  SkipSpace();
  return ParseInt(text_, &pos_, out);
}

bool SrsTextReader::ReadInt32(int32_t* out) {
  size_t saved = pos_;
  int64_t v = 0;
  if (!ReadInt64(&v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max()) {
    pos_ = saved;
    return false;
  }
  *out = static_cast<int32_t>(v);
  return true;
}

bool SrsTextReader::ReadUint32(uint32_t* out) {
  size_t saved = pos_;
  int64_t v = 0;
  if (!ReadInt64(&v) || v < 0 || v > std::numeric_limits<uint32_t>::max()) {
    pos_ = saved;
    return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

bool SrsTextReader::Consume(char c) {
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return false;
}

bool SrsTextReader::ReadUntil(char delim, std::string* out) {
  size_t at = text_.find(delim, pos_);
  if (at == std::string_view::npos) return false;
  out->assign(text_.substr(pos_, at - pos_));
  pos_ = at + 1;
  return true;
}
