#pragma once

#include <cstddef>
#include <string>

// Most bytes a compressed server event may inflate to; larger ones are refused as a zlib bomb.
constexpr size_t kMaxInflatedMessageBytes = 4u << 20;

// Decodes standard Base64 (with padding, nothing else allowed) and inflates the zlib stream in it
// (RFC 1950). 0 with the text in `output`, or -1 with `output` empty.
int inflate_base64_message(const std::string& input, std::string& output);
