// The JSON scanner: validation and key-path lookups on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cindra_core/source/kcp/json_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  json_validate(text, size);
  static const char* kPaths[] = {"data", "eKeyIdx", "dns.[0].host", "dns.[3].ip", "a.b.c", "[0]", "[1].x"};
  for (const char* path : kPaths) {
    const char* v = nullptr;
    size_t n = 0;
    int kind = 0;
    if (json_find(text, size, path, std::strlen(path), &v, &n, &kind) == JSON_SCAN_OK) {
      if (v < text || v + n > text + size) __builtin_trap();
    }
  }
  // The first bytes as a path over the rest.
  if (size > 8) {
    const char* v;
    size_t n;
    int kind;
    json_find(text + 8, size - 8, text, 8, &v, &n, &kind);
  }
  return 0;
}
