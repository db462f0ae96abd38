/*
 * Splits a URL into its parts and its query into decoded items. Parse works on the raw text:
 * scheme first, then the authority up to the first '/', '?' or '#', then path and query. Percent
 * sequences stay encoded in the Url and are decoded only by queryItems, after the query has been
 * split.
 */
#include "platform/net/url.h"

#include <cctype>

namespace platform::net {

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present. A broken sequence is copied as it stands: "a%2Fb%zz"
    // becomes "a/b%zz". A '+' is kept, too.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<Url> Url::Parse(const std::string& text) {
  Url url;
  size_t colon = text.find("://");
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  size_t pos = colon + 3;
  size_t end = text.find_first_of("/?#", pos);
  std::string authority = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  // The last '@' ends the user part, so an earlier one inside it does not leak into the host.
  size_t at = authority.rfind('@');
  if (at != std::string::npos) authority = authority.substr(at + 1);
  std::string port_text;
  // An IPv6 literal contains colons itself, so the port is looked for only behind the bracket:
  // "[::1]:81" gives host "::1" and port 81.
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    url.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      port_text = authority.substr(close + 2);
    }
  } else {
    size_t c = authority.rfind(':');
    url.host = authority.substr(0, c);
    if (c != std::string::npos) port_text = authority.substr(c + 1);
  }
  // An empty port, as in "h:", counts as none.
  if (!port_text.empty()) {
    // At most five digits keep the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (port_text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : port_text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port > 65535) return std::nullopt;
    url.port = port;
  }
  if (end != std::string::npos) {
    std::string rest = text.substr(end);
    // The fragment goes first, because a '?' inside it does not start a query. "/a?x=1#t?u" gives
    // path "/a" and query "x=1".
    size_t hash = rest.find('#');
    if (hash != std::string::npos) rest = rest.substr(0, hash);
    size_t q = rest.find('?');
    url.path = rest.substr(0, q);
    if (q != std::string::npos) url.query = rest.substr(q + 1);
  }
  if (url.path.empty()) url.path = "/";
  return url;
}

std::vector<std::pair<std::string, std::optional<std::string>>> Url::queryItems() const {
  std::vector<std::pair<std::string, std::optional<std::string>>> items;
  size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    size_t amp = query.find('&', start);
    std::string item = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    // Empty items are skipped: "a=1&&b" yields a with "1" and b without a value.
    if (!item.empty()) {
      size_t eq = item.find('=');
      if (eq == std::string::npos) {
        items.emplace_back(PercentDecode(item), std::nullopt);
      } else {
        // Split at the first '=' before decoding, so an encoded "%3D" or "%26" stays part of its
        // name or value. "a=" has an empty value, which differs from none.
        items.emplace_back(PercentDecode(item.substr(0, eq)), PercentDecode(item.substr(eq + 1)));
      }
    }
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return items;
}

}  // namespace platform::net
