#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"
#include "platform/foundation/error.h"

namespace platform::foundation {

struct URLRequest {
  std::string url;
  std::string httpMethod = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> httpBody;
  // Seconds for the whole exchange, as the platform's default request time-out.
  double timeoutInterval = 60;
  // A PEM file of the certificate authorities to trust instead of the system's (a deployment
  // with a private authority); empty: the system's. Certificates are verified either way.
  std::string caFile;
};

struct HTTPURLResponse {
  long statusCode = 0;
  std::string url;  // after redirects
  std::vector<std::pair<std::string, std::string>> headers;
};

// Transport failures: domain kURLErrorDomain, the transfer library's code, and the text under
// "NSLocalizedDescription" of userInfo.
using URLError = platform::Error;
inline constexpr const char* kURLErrorDomain = "URLSessionErrorDomain";

// Response and error are exclusive: a transport failure has no response.
using DataTaskCompletion =
    std::function<void(const std::optional<HTTPURLResponse>& response,
                       const std::vector<uint8_t>& data, const std::optional<URLError>& error)>;

// HTTP(S) requests over libcurl, one worker per transfer; server certificates are verified.
// Completions run on the session's own background queue, never on the caller's.
class URLSession {
 public:
  static URLSession& Shared();

  void dataTask(URLRequest request, DataTaskCompletion completion);
  // Runs the transfer on the calling thread (the worker of dataTask).
  static void Perform(const URLRequest& request, std::optional<HTTPURLResponse>& response,
                      std::vector<uint8_t>& data, std::optional<URLError>& error);

 private:
  URLSession();
  std::shared_ptr<dispatch::DispatchQueue> queue_;
};

}  // namespace platform::foundation
