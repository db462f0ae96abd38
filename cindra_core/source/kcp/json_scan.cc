#include "cindra_core/source/kcp/json_scan.h"

#include <cstdint>
#include <cstring>

namespace {

struct Scanner {
  const unsigned char* p;
  const unsigned char* end;
  int depth = 0;
  int error = JSON_SCAN_INVALID;

  bool Fail(int code = JSON_SCAN_INVALID) {
    error = code;
    return false;
  }
  void SkipSpace() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  }
  bool Literal(const char* word) {
    size_t n = std::strlen(word);
    if (static_cast<size_t>(end - p) < n || std::memcmp(p, word, n) != 0) return Fail();
    p += n;
    return true;
  }
  int Hex4(uint32_t* out) {
    if (end - p < 4) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      unsigned char c = p[i];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= c - '0';
      else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
      else return false;
    }
    p += 4;
    *out = v;
    return true;
  }
  // One UTF-8 sequence of 2 to 4 bytes starting at p (RFC 3629 table).
  bool Utf8() {
    unsigned char c = *p;
    int n;
    unsigned char lo = 0x80, hi = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) n = 1;
    else if (c == 0xe0) { n = 2; lo = 0xa0; }
    else if (c == 0xed) { n = 2; hi = 0x9f; }  // no surrogates
    else if (c >= 0xe1 && c <= 0xef) n = 2;
    else if (c == 0xf0) { n = 3; lo = 0x90; }
    else if (c >= 0xf1 && c <= 0xf3) n = 3;
    else if (c == 0xf4) { n = 3; hi = 0x8f; }  // nothing above U+10FFFF
    else return false;
    if (end - p <= n) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= n; ++i)
      if (p[i] < 0x80 || p[i] > 0xbf) return false;
    p += n + 1;
    return true;
  }
  // p at the opening quote; leaves p after the closing quote.
  bool String() {
    ++p;
    while (p < end) {
      unsigned char c = *p;
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return Fail();
      if (c >= 0x80) {
        if (!Utf8()) return Fail();
        continue;
      }
      if (c != '\\') {
        ++p;
        continue;
      }
      if (++p >= end) return Fail();
      c = *p++;
      if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') continue;
      if (c != 'u') return Fail();
      uint32_t u;
      if (!Hex4(&u) || u == 0) return Fail();
      if (u >= 0xdc00 && u <= 0xdfff) return Fail();  // lone low surrogate
      if (u >= 0xd800 && u <= 0xdbff) {
        uint32_t low;
        if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return Fail();
        p += 2;
        if (!Hex4(&low) || low < 0xdc00 || low > 0xdfff) return Fail();
      }
    }
    return Fail();
  }
  bool Digits() {
    if (p >= end || *p < '0' || *p > '9') return Fail();
    while (p < end && *p >= '0' && *p <= '9') ++p;
    return true;
  }
  bool Number() {
    if (p < end && *p == '-') ++p;
    if (p >= end) return Fail();
    if (*p == '0') ++p;
    else if (*p >= '1' && *p <= '9') Digits();
    else return Fail();
    if (p < end && *p == '.') {
      ++p;
      if (!Digits()) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!Digits()) return false;
    }
    return true;
  }
  bool Container(unsigned char close) {
    if (++depth > kJsonMaxDepth) return Fail(JSON_SCAN_TOO_DEEP);
    ++p;
    SkipSpace();
    if (p < end && *p == close) {
      ++p;
      --depth;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (close == '}') {
        if (p >= end || *p != '"' || !String()) return Fail(error);
        SkipSpace();
        if (p >= end || *p != ':') return Fail();
        ++p;
        SkipSpace();
      }
      if (!Value()) return false;
      SkipSpace();
      if (p >= end) return Fail();
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p != close) return Fail();
      ++p;
      --depth;
      return true;
    }
  }
  bool Value() {
    if (p >= end) return Fail();
    switch (*p) {
      case '"': return String();
      case '{': return Container('}');
      case '[': return Container(']');
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      default: return Number();
    }
  }
};

int KindOf(unsigned char c) {
  switch (c) {
    case '"': return JSON_KIND_STRING;
    case '{': return JSON_KIND_OBJECT;
    case '[': return JSON_KIND_ARRAY;
    case 't': return JSON_KIND_TRUE;
    case 'f': return JSON_KIND_FALSE;
    case 'n': return JSON_KIND_NULL;
    default: return JSON_KIND_NUMBER;
  }
}

// Moves s to the value of member `name` (or element `index` when name is null) of the container at s.
bool Step(Scanner& s, const char* name, size_t name_len, long index) {
  s.SkipSpace();
  unsigned char open = name ? '{' : '[';
  unsigned char close = name ? '}' : ']';
  if (s.p >= s.end || *s.p != open) return false;
  s.depth = 0;
  ++s.p;
  s.SkipSpace();
  if (s.p < s.end && *s.p == close) return false;
  for (long i = 0;; ++i) {
    s.SkipSpace();
    bool match;
    if (name) {
      if (s.p >= s.end || *s.p != '"') return false;
      const unsigned char* key = s.p + 1;
      if (!s.String()) return false;
      size_t key_len = static_cast<size_t>(s.p - 1 - key);
      match = key_len == name_len && std::memcmp(key, name, name_len) == 0;
      s.SkipSpace();
      if (s.p >= s.end || *s.p != ':') return false;
      ++s.p;
      s.SkipSpace();
    } else {
      match = i == index;
    }
    if (match) return true;
    if (!s.Value()) return false;
    s.SkipSpace();
    if (s.p >= s.end || *s.p != ',') return false;
    ++s.p;
  }
}

}  // namespace

int json_validate(const char* buf, size_t len) {
  if (!buf) return JSON_SCAN_MISSING;
  if (len == 0) return JSON_SCAN_EMPTY;
  Scanner s{reinterpret_cast<const unsigned char*>(buf), reinterpret_cast<const unsigned char*>(buf) + len};
  s.SkipSpace();
  if (!s.Value()) return s.error;
  s.SkipSpace();
  return s.p == s.end ? JSON_SCAN_OK : JSON_SCAN_INVALID;
}

int json_find(const char* buf, size_t len, const char* path, size_t path_len, const char** value,
              size_t* value_len, int* kind) {
  if (!buf || !path || !value || !value_len || !kind) return JSON_SCAN_MISSING;
  if (len == 0 || path_len == 0) return JSON_SCAN_EMPTY;
  Scanner s{reinterpret_cast<const unsigned char*>(buf), reinterpret_cast<const unsigned char*>(buf) + len};
  size_t i = 0;
  while (i <= path_len) {
    size_t j = i;
    while (j < path_len && path[j] != '.') ++j;
    const char* step = path + i;
    size_t step_len = j - i;
    if (step_len == 0) return JSON_SCAN_EMPTY;
    if (step[0] == '[') {
      if (step_len < 3 || step[step_len - 1] != ']') return JSON_SCAN_EMPTY;
      long n = 0;
      for (size_t k = 1; k + 1 < step_len; ++k) {
        if (step[k] < '0' || step[k] > '9') return JSON_SCAN_EMPTY;
        if (n >= 214748364) return JSON_SCAN_EMPTY;
        n = n * 10 + (step[k] - '0');
      }
      if (!Step(s, nullptr, 0, n)) return JSON_SCAN_NOT_FOUND;
    } else if (!Step(s, step, step_len, 0)) {
      return JSON_SCAN_NOT_FOUND;
    }
    i = j + 1;
  }
  if (s.p >= s.end) return JSON_SCAN_NOT_FOUND;
  const unsigned char* start = s.p;
  int k = KindOf(*start);
  s.depth = 0;
  if (!s.Value()) return JSON_SCAN_NOT_FOUND;
  if (k == JSON_KIND_STRING) {
    *value = reinterpret_cast<const char*>(start + 1);
    *value_len = static_cast<size_t>(s.p - start - 2);
  } else {
    *value = reinterpret_cast<const char*>(start);
    *value_len = static_cast<size_t>(s.p - start);
  }
  *kind = k;
  return JSON_SCAN_OK;
}
