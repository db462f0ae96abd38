#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/net/RoomdServer.h"

// The quality-report collector ("GET /collect?message=<base64>") and the log-upload endpoint
// ("POST /upload", multipart), storing what they receive under the data folder:
//   <data>/collect/reports.jsonl   one {"received", "message"} object per report
//   <data>/uploads/<name>          the uploaded file, and <name>.json with its form fields
class RoomdCollector {
 public:
  struct Upload {
    std::string fileName;  // as stored
    std::string appId;
    std::string deviceId;
    std::string sdkType;
    std::string zip;
    std::string timestamp;
    std::string data;
  };

  explicit RoomdCollector(std::string dataDir);

  RoomdServer::HttpResponse handle(const RoomdServer::HttpRequest& request);

  // Read-outs from the stored files, in arrival order.
  std::vector<std::string> reports() const;
  std::vector<Upload> uploads() const;

  // Standard Base64 with padding; nothing for any other text.
  static std::optional<std::string> base64Decode(const std::string& text);
  // A file name that stays inside its folder: [A-Za-z0-9._-] only, no leading dot, at most 127 bytes.
  static std::string safeFileName(const std::string& name);

 private:
  RoomdServer::HttpResponse collect(const std::string& query);
  RoomdServer::HttpResponse upload(const RoomdServer::HttpRequest& request);

  std::string dataDir_;
  mutable std::mutex mutex_;
  uint64_t uploadCount_ = 0;
};
