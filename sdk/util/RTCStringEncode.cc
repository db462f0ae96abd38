/*
 * Converts UTF-8 text to and from Base64 and percent-escapes, makes random strings and writes long
 * log text to the console in pieces. The functions share no state; only the random engine persists
 * between calls, one per thread. Both decoders build the raw bytes first and then pass them
 * through RTCIsValidUtf8, so a result that is not text is refused as a whole. Loops that must keep
 * characters whole step with SequenceLength, which gives at least 1 and so moves on over malformed
 * bytes too.
 */
#include "sdk/util/RTCStringEncode.h"

#include <cstdint>
#include <random>
#include <vector>

#include "platform/foundation/console.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHex[] = "0123456789ABCDEF";
constexpr size_t kLogPiece = 1400;

// '=' gives -1 like any foreign character, so padding passes only at the positions base64Decode
// excludes from its digits.
int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Length in bytes of the UTF-8 sequence at `i`, 1 for a byte that starts no valid sequence.
size_t SequenceLength(const std::string& s, size_t i) {
  unsigned char c = s[i];
  // The top bits of the lead byte give the length: 0xE2 >> 4 is 0xE, so 3. Overlong forms and
  // surrogates still pass here; RTCIsValidUtf8 is the strict check.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

}  // namespace

// Rebuilds each code point from its bytes: E2 82 AC goes 0x2, 0x82, 0x20AC. C0, C1 and lead bytes
// above F4 are refused at once, as they could only start an overlong form or a value past
// U+10FFFF.
bool RTCIsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A character must use its shortest form: E0 80 80 would come out as 0, below 0x800. D800 to
    // DFFF are surrogates, which UTF-8 does not allow.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

std::string base64Encode(const std::string& text) {
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((text.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text[k])); };
  for (; i + 3 <= text.size(); i += 3) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(kBase64[v >> 18]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(kBase64[(v >> 6) & 63]);
    out.push_back(kBase64[v & 63]);
  }
  size_t rest = text.size() - i;
  // One byte left over needs two digits: "M" is 77, and 77 << 16 splits into 19 and 16, giving
  // "TQ==".
  if (rest == 1) {
    uint32_t v = byte(i) << 16;
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], '=', '='};
  } else if (rest == 2) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], '='};
  }
  return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
  if (text.empty()) return std::string();
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // The size is a nonzero multiple of 4 here, so the last but one character exists.
  if (text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t digits = last ? 4 - padding : 4;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      int d = 0;
      // Padding positions add zero bits to keep the shifts the same. "TQ==" has two digits, 19 and
      // 16, and v >> 16 gives back 77; the two bytes below it are not written.
      if (k < digits) {
        d = Base64Value(text[i + k]);
        if (d < 0) return std::nullopt;
      }
      v = v << 6 | static_cast<uint32_t>(d);
    }
    out.push_back(static_cast<char>(v >> 16));
    if (digits > 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (digits > 3) out.push_back(static_cast<char>(v & 0xFF));
  }
  if (!RTCIsValidUtf8(out)) return std::nullopt;
  platform::foundation::ConsoleWrite("ree = " + out);
  return out;
}

std::string urlEncodeWithCharacterSet(const std::string& text, const std::string& characters) {
  // Split into whole characters, so that a multi-byte one is matched as a unit and not by a byte
  // it shares with another.
  std::vector<std::string> listed;
  for (size_t i = 0; i < characters.size();) {
    size_t n = SequenceLength(characters, i);
    listed.push_back(characters.substr(i, n));
    i += n;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = SequenceLength(text, i);
    std::string ch = text.substr(i, n);
    bool escape = false;
    for (const auto& l : listed) {
      if (l == ch) {
        escape = true;
        break;
      }
    }
    if (escape) {
      // A listed character of bytes C3 A9 becomes %C3%A9. '%' itself is escaped only if listed, so
      // text that may contain it needs it in the set to survive urlDecode unchanged.
      for (unsigned char c : ch) AppendEscaped(out, c);
    } else {
      out += ch;
    }
    i += n;
  }
  return out;
}

std::optional<std::string> urlDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // '+' is copied like any other character, not turned into a blank.
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow: in "%4" i + 2 equals the size, so the escape is cut short.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i + 1]);
    int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  // Checked only at the end, because one character may be spread over several escapes.
  if (!RTCIsValidUtf8(out)) return std::nullopt;
  return out;
}

std::string encodeUrlComponent(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string randomStringWithLength(int length) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (length <= 0) return std::string();
  // One engine per thread, seeded on that thread's first use, so calls need no lock.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are included: 62 characters, and index 62 would be the terminating NUL.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string out(static_cast<size_t>(length), ' ');
  for (auto& c : out) c = kAlphabet[pick(engine)];
  return out;
}

void NSlogPrint(const std::string& text) {
  // Cut on character boundaries, counting UTF-16 units (a character past U+FFFF counts two and is
  // never split).
  std::vector<std::string> pieces;
  size_t units = 0, piece_start = 0, piece_units = 0;
  for (size_t i = 0; i < text.size();) {
    size_t n = SequenceLength(text, i);
    size_t w = n == 4 ? 2 : 1;
    if (piece_units + w > kLogPiece && piece_units > 0) {
      pieces.push_back(text.substr(piece_start, i - piece_start));
      piece_start = i;
      piece_units = 0;
    }
    piece_units += w;
    units += w;
    i += n;
  }
  // Exactly 1400 units take the numbered form as "(1/1)"; 3000 ASCII characters give pieces of
  // 1400, 1400 and 200.
  if (units < kLogPiece) {
    platform::foundation::ConsoleWrite("mrtc msg:" + text);
    return;
  }
  pieces.push_back(text.substr(piece_start));
  const size_t total = pieces.size();
  for (size_t k = 0; k < total; ++k) {
    platform::foundation::ConsoleWrite("mrtc msg: (" + std::to_string(k + 1) + "/" +
                                       std::to_string(total) + "), " + pieces[k]);
  }
}
