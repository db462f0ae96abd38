/*
 * Splits a form body into its parts by walking from one delimiter to the next, all or nothing: one
 * malformed part discards the parts read before it. boundaryOf() takes the boundary from the
 * request's Content-Type, and its empty result for an unusable header makes read() refuse the
 * body, so callers can chain the two without a test between. Both use parameter() to pick values
 * out of headers.
 */
#include "server/collect/RoomdMultipartReader.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// A parameter of a header value: name="value" or name=value.
std::optional<std::string> parameter(const std::string& header, const std::string& name) {
  // Lowering works byte by byte, so positions found in the copy also hold in the original. Values
  // are cut from the original, because boundaries and file names must keep their case.
  std::string low = lower(header);
  size_t pos = 0;
  while ((pos = low.find(name + "=", pos)) != std::string::npos) {
    // Keeps a search for "name=" from matching the tail of "filename=": there the character before
    // the hit is "e", and the search goes on behind it.
    bool atStart = pos == 0 || low[pos - 1] == ';' || low[pos - 1] == ' ' || low[pos - 1] == '\t';
    size_t value = pos + name.size() + 1;
    pos = value;
    if (!atStart) continue;
    if (value < header.size() && header[value] == '"') {
      size_t close = header.find('"', value + 1);
      if (close == std::string::npos) return std::nullopt;
      return header.substr(value + 1, close - value - 1);
    }
    size_t end = header.find(';', value);
    return trim(header.substr(value, end == std::string::npos ? std::string::npos : end - value));
  }
  return std::nullopt;
}

}  // namespace

std::string RoomdMultipartReader::boundaryOf(const std::string& contentType) {
  if (lower(trim(contentType)).rfind("multipart/form-data", 0) != 0) return {};
  auto boundary = parameter(contentType, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return {};
  return *boundary;
}

std::optional<std::vector<RoomdMultipartReader::Part>> RoomdMultipartReader::read(const std::string& body,
                                                                                  const std::string& boundary) {
  if (boundary.empty()) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  // The line break before a delimiter belongs to the delimiter, not to the data, so file contents
  // come out without an extra CR LF at the end.
  const std::string next = "\r\n" + delimiter;
  if (body.compare(0, delimiter.size(), delimiter) != 0) return std::nullopt;
  std::vector<Part> parts;
  size_t pos = delimiter.size();
  for (;;) {
    // pos moves only past text that was found, so it is at most body.size(); compare() would throw
    // for a start beyond that.
    if (body.compare(pos, 2, "--") == 0) return parts;  // closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;
    pos += 2;
    size_t headEnd = body.find("\r\n\r\n", pos);
    if (headEnd == std::string::npos) return std::nullopt;
    Part part;
    size_t line = pos;
    while (line < headEnd) {
      size_t eol = body.find("\r\n", line);
      // The last header line ends at headEnd itself, where the blank line's CR LF CR LF begins, so
      // line then passes headEnd and the loop stops.
      if (eol == std::string::npos || eol > headEnd) eol = headEnd;
      std::string header = body.substr(line, eol - line);
      size_t colon = header.find(':');
      if (colon != std::string::npos) {
        std::string key = lower(trim(header.substr(0, colon)));
        std::string value = trim(header.substr(colon + 1));
        if (key == "content-disposition") {
          part.name = parameter(value, "name").value_or("");
          part.fileName = parameter(value, "filename");
        } else if (key == "content-type") {
          part.contentType = value;
        }
      }
      line = eol + 2;
    }
    size_t dataStart = headEnd + 4;
    size_t dataEnd = body.find(next, dataStart);
    // Data must be followed by another delimiter, so a body cut off in transfer is refused rather
    // than read as a shorter file.
    if (dataEnd == std::string::npos) return std::nullopt;
    part.data = body.substr(dataStart, dataEnd - dataStart);
    parts.push_back(std::move(part));
    pos = dataEnd + next.size();
  }
}
