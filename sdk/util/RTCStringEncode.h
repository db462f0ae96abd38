#pragma once

#include <optional>
#include <string>

// The SDK's string helpers (text in UTF-8). An empty argument gives "", never nullopt;
// nullopt stands for the nil result of malformed input.

// Standard Base64 (RFC 4648 alphabet, padded, no line breaks) of the text's bytes.
std::string base64Encode(const std::string& text);
// Strict standard Base64 (no character ignored, padding required) read as UTF-8 text;
// invalid Base64 or invalid UTF-8 gives nullopt. Writes "ree = <text>" to the console.
std::optional<std::string> base64Decode(const std::string& text);

// Percent-encodes (UTF-8, upper-case hex) exactly the characters that occur in `characters`.
std::string urlEncodeWithCharacterSet(const std::string& text, const std::string& characters);
// Replaces percent-escapes by what they encode; a malformed escape or a result that is not
// UTF-8 gives nullopt.
std::optional<std::string> urlDecode(const std::string& text);
// Percent-encodes every byte outside the RFC 3986 unreserved set.
std::string encodeUrlComponent(const std::string& text);

// `length` characters drawn uniformly from letters and digits; "" for length <= 0.
std::string randomStringWithLength(int length);

// Writes the text to the console in pieces of at most 1400 UTF-16 units:
// "mrtc msg:<text>" when it is shorter, else "mrtc msg: (i/n), <piece>".
void NSlogPrint(const std::string& text);

// Whether the bytes are well-formed UTF-8.
bool RTCIsValidUtf8(const std::string& bytes);
