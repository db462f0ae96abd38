#pragma once

#include <cstddef>

// A small JSON scanner for received envelopes and the DNS cache file: it checks that a buffer holds
// exactly one well-formed JSON value (RFC 8259, UTF-8) and finds a value by a key path, without
// building a document. Never reads outside [buf, buf + len).

enum JsonScanResult : int {
  JSON_SCAN_OK = 1,
  JSON_SCAN_INVALID = 2,    // not one valid value, or text after it
  JSON_SCAN_TOO_DEEP = 3,   // objects/arrays nested deeper than 32
  JSON_SCAN_NOT_FOUND = 4,
  JSON_SCAN_MISSING = 5,    // a required argument is null
  JSON_SCAN_EMPTY = 6,      // empty buffer, or a bad path
};

enum JsonValueKind : int {
  JSON_KIND_STRING = 1,  // span without the quotes, escapes left as written
  JSON_KIND_NUMBER = 2,
  JSON_KIND_TRUE = 3,
  JSON_KIND_FALSE = 4,
  JSON_KIND_NULL = 5,
  JSON_KIND_OBJECT = 6,  // span includes the brackets
  JSON_KIND_ARRAY = 7,
};

constexpr int kJsonMaxDepth = 32;

int json_validate(const char* buf, size_t len);

// path: steps joined by '.', each a member name (compared byte for byte with the name as written)
// or "[n]" for element n of an array, e.g. "dns.[0].host". The first matching member is taken.
int json_find(const char* buf, size_t len, const char* path, size_t path_len, const char** value,
              size_t* value_len, int* kind);
