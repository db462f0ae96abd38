/*
 * Parses and writes JSON and sends HTTP requests without waiting for them. The parsing entry
 * points end in ParseJson, which reports failure as a null value plus a message, and the caller of
 * it writes the log line. sendAsyncPostToURL builds a request, hands it to sendAsyncRequest and
 * reduces the outcome to a success flag and the body.
 */
#include "sdk/util/RTCUtilities.h"

#include <json/reader.h>
#include <json/writer.h>

#include <exception>
#include <memory>

#include "sdk/util/RTCLogging.h"

namespace {

// Null and the reader's message on failure.
Json::Value ParseJson(const char* begin, const char* end, std::string* errors) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Must follow strictMode, which turns this setting on.
  builder.settings_["rejectDupKeys"] = false;  // the last of duplicate members wins
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  bool parsed = false;
  try {
    parsed = reader->parse(begin, end, &root, errors);
  } catch (const std::exception& e) {  // the reader throws past its nesting limit
    *errors = e.what();
  }
  if (!parsed || !(root.isObject() || root.isArray())) {
    // The reader may accept a text whose root is a plain value; it then leaves no message of its
    // own.
    if (errors->empty()) *errors = "top level is neither an object nor an array";
    while (!errors->empty() && (errors->back() == '\n' || errors->back() == ' '))
      errors->pop_back();
    // Whatever was parsed before the failure is dropped. Since success gives an object or array,
    // even an empty one, null means failure to the callers.
    return Json::Value();
  }
  return root;
}

}  // namespace

Json::Value dictionaryWithJSONString(const std::string& text) {
  std::string errors;
  Json::Value root = ParseJson(text.data(), text.data() + text.size(), &errors);
  if (root.isNull()) RTCLogError("Error parsing JSON: %s", errors.c_str());
  return root;
}

Json::Value dictionaryWithJSONString(const std::optional<std::string>& text) {
  // An absent text is not an error, so nothing is logged; an empty one is parsed, fails and is
  // logged.
  if (!text) return Json::Value();
  return dictionaryWithJSONString(*text);
}

// Also the overload a string literal picks; without it the literal would fit both the string and
// the optional version and the call would be ambiguous.
Json::Value dictionaryWithJSONString(const char* text) {
  if (!text) return Json::Value();
  return dictionaryWithJSONString(std::string(text));
}

Json::Value dictionaryWithJSONData(const std::vector<uint8_t>& data) {
  const char* begin = reinterpret_cast<const char*>(data.data());
  std::string errors;
  Json::Value root = ParseJson(begin, begin + data.size(), &errors);
  if (root.isNull()) RTCLogError("Error parsing JSON: %s", errors.c_str());
  return root;
}

std::string jsonStr(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

void sendAsyncRequest(platform::foundation::URLRequest request,
                      platform::foundation::DataTaskCompletion completionHandler) {
  platform::foundation::URLSession::Shared().dataTask(std::move(request),
                                                      std::move(completionHandler));
}

void sendAsyncPostToURL(const std::string& url, const std::vector<uint8_t>& data,
                        RTCPostCompletion completionHandler, double timeoutInterval) {
  platform::foundation::URLRequest request;
  request.url = url;
  request.httpMethod = "POST";
  // The bytes are copied into the request, so the caller's buffer may go away once this returns.
  request.httpBody = data;
  request.timeoutInterval = timeoutInterval;
  sendAsyncRequest(
      std::move(request),
      [completionHandler](const std::optional<platform::foundation::HTTPURLResponse>& response,
                          const std::vector<uint8_t>& body,
                          const std::optional<platform::foundation::URLError>& error) {
        if (error) {
          RTCLogError("Error posting data: %s", error->description().c_str());
          if (completionHandler) completionHandler(false, body);
          return;
        }
        // Any status but 200 counts as failure, 201 and 204 included; the handler still gets the
        // body.
        if (!response || response->statusCode != 200) {
          std::string text(body.begin(), body.end());
          RTCLogError("Received bad response: %s", body.empty() ? "(null)" : text.c_str());
          if (completionHandler) completionHandler(false, body);
          return;
        }
        if (completionHandler) completionHandler(true, body);
      });
}
