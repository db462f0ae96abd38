/*
 * Runs HTTP transfers with blocking libcurl calls on a wide concurrent queue. dataTask moves the
 * request into a queued closure, which calls Perform and then the completion on the same worker.
 * Perform sets up one curl handle per transfer, and the two callbacks fill the body and the
 * headers while it runs. It ends with either a response or an error set.
 */
#include "platform/foundation/url_session.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::foundation {
namespace {

// libcurl takes a return value other than the number of bytes offered as a failure and aborts the
// transfer, hence the full count here and in WriteHeader.
size_t WriteBody(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* data = static_cast<std::vector<uint8_t>*>(user);
  data->insert(data->end(), ptr, ptr + size * nmemb);
  return size * nmemb;
}

size_t WriteHeader(char* ptr, size_t size, size_t nmemb, void* user) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  std::string line(ptr, size * nmemb);
  if (line.rfind("HTTP/", 0) == 0) headers->clear();  // a new response (redirect, 100-continue)
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    headers->emplace_back(line.substr(0, colon), value);
  }
  return size * nmemb;
}

URLError MakeError(int code, const std::string& description) {
  URLError e;
  e.domain = kURLErrorDomain;
  e.code = code;
  e.userInfo["NSLocalizedDescription"] = description;
  return e;
}

}  // namespace

URLSession& URLSession::Shared() {
  static URLSession* session = new URLSession;
  return *session;
}

// Transfers block their thread for up to their time-out, so the queue is wide.
URLSession::URLSession() : queue_(dispatch::DispatchQueue::CreateConcurrent("url-session", 64)) {
  // libcurl's global set-up comes before any transfer queued here, and runs once, as Shared makes
  // the only session.
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

void URLSession::dataTask(URLRequest request, DataTaskCompletion completion) {
  queue_->Async([request = std::move(request), completion = std::move(completion)] {
    std::optional<HTTPURLResponse> response;
    std::vector<uint8_t> data;
    std::optional<URLError> error;
    Perform(request, response, data, error);
    if (completion) completion(response, data, error);
  });
}

void URLSession::Perform(const URLRequest& request, std::optional<HTTPURLResponse>& response,
                         std::vector<uint8_t>& data, std::optional<URLError>& error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    error = MakeError(CURLE_FAILED_INIT, "could not create a transfer");
    return;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  HTTPURLResponse head;
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    // libcurl copies the string, so the temporary may go. The list itself is only referenced by
    // the handle and has to live until the transfer is over.
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Keeps libcurl from using signals for time-outs, which does not work with many threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Holds redirects to the same two schemes, so a server cannot send the transfer on to, say, a
  // file URL.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Whole milliseconds: 2.5 s gives 2500. An interval of 0 or less gives 0, which libcurl takes as
  // no time limit.
  long timeout_ms =
      request.timeoutInterval > 0 ? static_cast<long>(request.timeoutInterval * 1000) : 0;
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
  if (request.httpMethod == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The body is not copied: request has to stay unchanged until curl_easy_perform returns. The
    // explicit size lets it hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.httpBody.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.httpBody.size()));
  } else if (request.httpMethod != "GET") {
    // Replaces only the method word. Setting the body fields below would otherwise turn the
    // request into a POST.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.httpMethod.c_str());
    if (!request.httpBody.empty()) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.httpBody.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.httpBody.size()));
    }
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &data);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WriteHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &head.headers);

  CURLcode rc = curl_easy_perform(curl);
  // An HTTP error status is still a completed transfer: a 404 gives a response with statusCode 404
  // and no error.
  if (rc == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.statusCode);
    char* effective = nullptr;
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    // The effective URL belongs to the handle, so it is copied before the cleanup below.
    head.url = effective ? effective : request.url;
    response = std::move(head);
  } else {
    // The buffer holds the more detailed text when libcurl wrote one; otherwise the general text
    // of the code serves.
    error = MakeError(rc, errbuf[0] ? errbuf : curl_easy_strerror(rc));
    // Drops a body received in part, so a failure comes with no data.
    data.clear();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

}  // namespace platform::foundation
