/*
 * Gathers the log files, compresses them into one gzip block and posts it as a multipart form over
 * plain HTTP. mrtc_http_post_req_to drives the whole path on the calling thread: collect_log,
 * cleaning of the names, MrtcPostForm::Body, then a blocking libcurl transfer. Failures are
 * reported through mgpost and not returned. The only shared state is the endpoint, which is kept
 * in normalised form under its own mutex.
 */
#include "cindra_core/source/httppost/mrtc_http_post.h"

#include <curl/curl.h>
#include <zlib.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

#include "cindra_core/source/dns/cindra_dirs.h"
#include "platform/net/url.h"

namespace {

std::mutex g_endpoint_mutex;
std::string g_endpoint = "http://127.0.0.1:8988";
// Limit for the whole transfer, connecting included.
constexpr long kBudgetMs = 1000;
constexpr uint16_t kUploadPort = 8988;

std::string LocalStamp() {
  time_t t = time(nullptr);
  tm lt;
  localtime_r(&t, &lt);
  char buf[32];
  strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &lt);
  // Skips the first two digits of the year.
  return std::string(buf + 2);
}

}  // namespace

void mgpost(const char* format, ...) {
  char msg[1024];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut at 1023 characters.
  vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  auto now = std::chrono::system_clock::now().time_since_epoch();
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000);
  printf("%s:%03d [mgpost] %s\n", LocalStamp().c_str(), ms, msg);
  fflush(stdout);
}

namespace {

std::string Truncate(const std::string& s, size_t max) { return s.size() > max ? s.substr(0, max) : s; }

size_t Sink(char* ptr, size_t size, size_t n, void* user) {
  // libcurl treats any return value other than the size it passed in as an error and aborts the
  // transfer.
  static_cast<std::string*>(user)->append(ptr, size * n);
  return size * n;
}

}  // namespace

std::optional<std::string> mrtc_http_post_endpoint(const std::string& url) {
  auto parsed = platform::net::Url::Parse(url);
  if (!parsed || parsed->scheme != "http" || parsed->host.empty()) return std::nullopt;
  if (!parsed->path.empty() && parsed->path != "/") return std::nullopt;
  if (!parsed->query.empty()) return std::nullopt;
  // A colon within the host means an IPv6 literal, which needs its brackets back to set it apart
  // from the port.
  const bool v6 = parsed->host.find(':') != std::string::npos;
  std::string host = v6 ? "[" + parsed->host + "]" : parsed->host;
  return "http://" + host + ":" + std::to_string(parsed->port.value_or(kUploadPort));
}

bool mrtc_http_post_set_endpoint(const std::string& url) {
  auto endpoint = mrtc_http_post_endpoint(url);
  // A rejected URL leaves the previous endpoint in force.
  if (!endpoint) return false;
  std::lock_guard<std::mutex> lock(g_endpoint_mutex);
  g_endpoint = *endpoint;
  return true;
}

void mrtc_http_post_set_host(const std::string& host) { mrtc_http_post_set_endpoint("http://" + host); }

std::string mrtc_http_post_url() {
  std::lock_guard<std::mutex> lock(g_endpoint_mutex);
  return g_endpoint + "/upload";
}

std::string mrtc_post_safe_value(const std::string& value) {
  std::string out = value;
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    // Quotes, backslashes and line breaks would end the quoted file name or the header line in the
    // form. Each such byte becomes one underscore, so the length stays the same; bytes from 0x80
    // up pass, which keeps UTF-8 names whole.
    if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') c = '_';
  }
  return out;
}

std::string mrtc_post_file_name(const std::string& stamp, const std::string& room, const std::string& module,
                                const std::string& app_id, const std::string& user) {
  // The last three characters of the id: 12345 gives 345. An id of three characters or fewer gives
  // nothing, and the name then has two hyphens in a row.
  std::string tail = app_id.size() > 3 ? app_id.substr(app_id.size() - 3) : "";
  return stamp + "-" + room + "-" + module + "-" + tail + "-" + user;
}

std::string MrtcPostForm::Body(const std::vector<uint8_t>& gzip) const {
  std::string body;
  // Writes one text field. The closing line break matters, as each boundary must start on a new
  // line.
  auto part = [&](const char* name, const std::string& value) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
            value + "\r\n";
  };
  part("app_id", app_id);
  part("device_id", device_id);
  part("sdk_type", "rtos");
  part("zip", "true");
  part("timestamp", std::to_string(timestamp));
  body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
          file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  // Appended by length, because gzip data contains zero bytes.
  body.append(reinterpret_cast<const char*>(gzip.data()), gzip.size());
  // The two hyphens after the boundary mark the end of the form.
  body += "\r\n--" + std::string(kBoundary) + "--\r\n";
  return body;
}

int compress_log(const uint8_t* in, size_t size, std::vector<uint8_t>* out) {
  z_stream zs{};
  // Window bits of 31 are 15 for the largest window plus 16 for a gzip header and trailer instead
  // of zlib's.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
  // Sized by the library's bound, not the input: small or incompressible logs grow when compressed.
  out->resize(deflateBound(&zs, size) + 32);
  zs.next_in = const_cast<Bytef*>(in);
  zs.avail_in = static_cast<uInt>(size);
  zs.next_out = out->data();
  zs.avail_out = static_cast<uInt>(out->size());
  int rc = deflate(&zs, Z_FINISH);
  // All input goes in with a single call, so anything but Z_STREAM_END means the stream is
  // incomplete and is discarded.
  if (rc != Z_STREAM_END) {
    mgpost("compress_log status:%d", rc);
    deflateEnd(&zs);
    out->clear();
    return -1;
  }
  // avail_out is the unused rest of the buffer; what remains is the compressed size.
  out->resize(out->size() - zs.avail_out);
  deflateEnd(&zs);
  return 0;
}

std::vector<std::string> mrtc_log_files() {
  // The engine's file logger of a call keeps the call's start and three rotating files, _0 the
  // newest; the plain numbered names are read too.
  std::vector<std::string> names = {"mrtclog/webrtc_log_call_first"};
  // Counts down so that the newest files come last in the joined log.
  for (int n : {2, 1, 0}) {
    names.push_back("mrtclog/webrtc_log_" + std::to_string(n));
    names.push_back("mrtclog/webrtc_log_call_" + std::to_string(n));
  }
  return names;
}

std::vector<uint8_t> collect_log() {
  std::vector<uint8_t> all;
  std::string docs = cindra_documents_directory();
  for (const auto& name : mrtc_log_files()) {
    std::ifstream f(cindra_join_path(docs, name), std::ios::binary);
    // Files that do not exist are skipped; the others are joined with no separator.
    if (!f) continue;
    all.insert(all.end(), std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::vector<uint8_t> out;
  // An empty result stands for no log text as well as for failed compression.
  if (all.empty()) return out;
  if (compress_log(all.data(), all.size(), &out) != 0) out.clear();
  return out;
}

void mrtc_http_post_req(const char* os, int unused, const char* app_id, const char* room_name, const char* user_id,
                        const char* module) {
  mrtc_http_post_req_to(mrtc_http_post_url(), os, unused, app_id, room_name, user_id, module);
}

void mrtc_http_post_req_to(const std::string& url, const char* os, int, const char* app_id, const char* room_name,
                           const char* user_id, const char* module) {
  // Room and user are required, whereas a null module, app id or os is treated as empty.
  if (!room_name || !user_id || !*room_name || !*user_id) {
    mgpost("mrtc_http_post_req param err");
    return;
  }
  std::vector<uint8_t> gzip = collect_log();
  if (gzip.empty()) {
    mgpost("read log fail");
    return;
  }
  std::string room = mrtc_post_safe_value(room_name);
  std::string user = mrtc_post_safe_value(user_id);
  std::string mod = mrtc_post_safe_value(module ? module : "");
  std::string app = mrtc_post_safe_value(app_id ? app_id : "");
  MrtcPostForm form;
  // The user comes last in the name, so it is the first part lost when the name exceeds 127 bytes.
  form.file_name = Truncate(mrtc_post_file_name(LocalStamp(), room, mod, app, user), 127);
  form.app_id = Truncate(app, 63);
  form.device_id = Truncate(room + "-" + mrtc_post_safe_value(os ? os : ""), 127);
  form.timestamp = static_cast<int64_t>(time(nullptr));
  mgpost("post file: %s, size:%d", form.file_name.c_str(), static_cast<int>(gzip.size()));
  std::string body = form.Body(gzip);
  gzip.clear();

  auto start = std::chrono::steady_clock::now();
  CURL* curl = curl_easy_init();
  if (!curl) {
    mgpost("post calloc mgp fail");
    return;
  }
  std::string response;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, (std::string("Content-type:multipart/form-data; boundary=") +
                                        MrtcPostForm::kBoundary).c_str());
  // An empty Expect header stops libcurl from asking for 100-continue on larger bodies; waiting
  // for that answer could use up the whole time budget.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so body must stay alive and unchanged until the transfer ends.
  // The size is given explicitly because the body contains zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kBudgetMs);
  // Keeps libcurl from using signals for timeouts, which does not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Sink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  mgpost("connected, start post");
  CURLcode rc = curl_easy_perform(curl);
  long elapsed = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  // Means that the exchange completed; a reply with an HTTP error status also ends up here.
  if (rc == CURLE_OK) {
    mgpost("recv response: %s", response.c_str());
  } else {
    // The count is derived from the elapsed time, one per 20 ms: 1000 ms is shown as 50.
    mgpost("fail poll %d times wait:%llu ms", static_cast<int>(elapsed / 20), static_cast<unsigned long long>(elapsed));
  }
  // The handle refers to this list during the transfer, so it is freed only afterwards.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  mgpost("http post dealloc~");
}
