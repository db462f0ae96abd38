#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/url_session.h"

// JSON text both ways and asynchronous HTTP requests. Stateless; callable from any thread.

// Parses JSON text (strict; the top level must be an object or an array). A parse error is
// logged at error severity and gives null; the caller checks the type it needs.
Json::Value dictionaryWithJSONString(const std::string& text);
Json::Value dictionaryWithJSONString(const std::optional<std::string>& text);
Json::Value dictionaryWithJSONString(const char* text);  // null gives null
Json::Value dictionaryWithJSONData(const std::vector<uint8_t>& data);
// Compact JSON text (members in ascending key order, no added white space, no trailing newline).
std::string jsonStr(const Json::Value& value);

// Starts the request and returns at once; the handler (may be empty) runs on the URL session's
// background queue with the response, the body and the error.
void sendAsyncRequest(platform::foundation::URLRequest request,
                      platform::foundation::DataTaskCompletion completionHandler);

// POSTs the bytes (no headers added). The handler gets true only for status 200, with the body;
// transport errors and other statuses are logged and reported as false. `timeoutInterval` is in
// seconds.
using RTCPostCompletion = std::function<void(bool success, const std::vector<uint8_t>& data)>;
void sendAsyncPostToURL(const std::string& url, const std::vector<uint8_t>& data,
                        RTCPostCompletion completionHandler, double timeoutInterval = 60);
