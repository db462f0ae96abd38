#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Log upload: the debug log files, gzip-compressed into one stream, posted as a multipart form to
// http://<host>:8988/upload (the endpoint is configuration) with a budget of about one second.
// Every step prints its own "[mgpost]" console line; nothing is reported to the caller.

// Runs one upload on the calling thread to the configured endpoint. The second argument is ignored.
void mrtc_http_post_req(const char* os, int unused, const char* app_id, const char* room_name,
                        const char* user_id, const char* module);
// The same to the given upload URL.
void mrtc_http_post_req_to(const std::string& url, const char* os, int unused, const char* app_id,
                           const char* room_name, const char* user_id, const char* module);

// The log files under the Documents directory, oldest first: what the engine's file logger of a
// call writes ("mrtclog/webrtc_log_call_first", then _2, _1, _0), with "mrtclog/webrtc_log_2",
// _1, _0 beside their numbers.
std::vector<std::string> mrtc_log_files();
// Those files back to back, gzip-compressed. Empty when there is nothing to send.
std::vector<uint8_t> collect_log();
// 0 and the whole gzip stream in `out`, or -1.
int compress_log(const uint8_t* in, size_t size, std::vector<uint8_t>* out);

// The upload endpoint "http://host[:port]" (port 8988 when absent; the path is always "/upload"):
// the normalised base, or nullopt for anything else.
std::optional<std::string> mrtc_http_post_endpoint(const std::string& url);
// Process-wide endpoint (default http://127.0.0.1:8988); false, and unchanged, for a bad one.
bool mrtc_http_post_set_endpoint(const std::string& url);
// The host alone, on port 8988.
void mrtc_http_post_set_host(const std::string& host);
std::string mrtc_http_post_url();

// The form parts in their wire order, exposed for tests.
struct MrtcPostForm {
  std::string app_id, device_id, file_name;
  int64_t timestamp = 0;
  static constexpr const char* kBoundary = "----------------Mrtc";
  std::string Body(const std::vector<uint8_t>& gzip) const;
};
// The file name "<yymmdd-HHMMSS>-<room>-<module>-<last 3 of app id>-<user>".
std::string mrtc_post_file_name(const std::string& stamp, const std::string& room, const std::string& module,
                                const std::string& app_id, const std::string& user);
// One console line "<yymmdd-HHMMSS>:<ms> [mgpost] <message>" on standard output.
void mgpost(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A form value with every byte that could end the header or the quoted name replaced by '_'.
std::string mrtc_post_safe_value(const std::string& value);
