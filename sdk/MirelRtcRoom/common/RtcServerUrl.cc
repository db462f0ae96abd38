/*
 * Splits URL text into its parts with libcurl's URL parser. Parse owns the curl handle for one
 * call and copies each part out, so the result holds no curl memory.
 */
#include "sdk/MirelRtcRoom/common/RtcServerUrl.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> Part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  // curl allocates the text it returns, hence the curl_free after copying.
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::optional<RtcServerUrl> RtcServerUrl::Parse(const std::string& text) {
  // c_str() would end at an embedded NUL, and the parts would then disagree with absoluteString.
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  RtcServerUrl out;
  out.absoluteString = text;
  auto scheme = Part(url.get(), CURLUPART_SCHEME);
  auto host = Part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  out.scheme = *scheme;
  out.host = *host;
  // With no flags curl reports only a port written in the text, not the scheme's default.
  if (auto port = Part(url.get(), CURLUPART_PORT)) out.port = std::atoi(port->c_str());
  out.path = Part(url.get(), CURLUPART_PATH).value_or("");
  out.query = Part(url.get(), CURLUPART_QUERY).value_or("");
  return out;
}
