#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Status codes of the SDP object model.
constexpr int kSrsSuccess = 0;
constexpr int kSrsErrorSdp = 100;

// Splits at every occurrence of `delim`, keeping empty pieces; "" gives one empty piece.
std::vector<std::string> srs_string_split(const std::string& text, const std::string& delim);
// Puts `sep` in front of a piece only when the text built so far is non-empty.
std::string srs_join(const std::vector<std::string>& pieces, const std::string& sep);
// printf into an 8192-byte buffer; a result of 0 or 8192+ characters gives "".
std::string srs_fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Leading decimal integer (optional sign) of `text`; false when it does not start with one.
bool srs_leading_int(std::string_view text, int64_t* value);
std::string srs_trim_left_blanks(std::string_view text);
// Replaces ICE passwords and SDES keys in a line about to be logged.
std::string srs_mask_secrets(const std::string& line);

// Logs the formatted message at the error level with its location and returns `code`.
int srs_error_new_at(const char* file, int line, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define srs_error_new(code, ...) srs_error_new_at(__FILE__, __LINE__, (code), __VA_ARGS__)
// The warning for a required token or number that is missing; returns kSrsErrorSdp.
int srs_fetch_failed_at(const char* file, int line);
#define srs_fetch_failed() srs_fetch_failed_at(__FILE__, __LINE__)

// Reads blank-separated tokens and numbers from one attribute value, like a text stream would:
// a number stops at its first non-digit, which stays for the next read.
class SrsTextReader {
 public:
  explicit SrsTextReader(std::string_view text) : text_(text) {}

  bool ReadToken(std::string* out);
  bool ReadInt64(int64_t* out);
  bool ReadInt32(int32_t* out);
  bool ReadUint32(uint32_t* out);
  // Consumes `c` when it is the next character (no blanks skipped).
  bool Consume(char c);
  // Reads up to (not including) `delim`, consuming the delimiter; false when it is absent.
  bool ReadUntil(char delim, std::string* out);
  std::string_view Rest() const { return text_.substr(pos_); }

 private:
  void SkipSpace();
  std::string_view text_;
  size_t pos_ = 0;
};
