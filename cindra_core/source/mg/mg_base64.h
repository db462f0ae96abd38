#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Base64 with the standard alphabet and "=" padding (RFC 4648 section 4).
std::string mg_base64_encode(const unsigned char* data, size_t len);
// Strict: only the alphabet, a length that is a multiple of 4, padding at the end only.
std::optional<std::string> mg_base64_decode(const char* text, size_t len);
