/*
 * Answers the two HTTP endpoints and reads back what they stored, with the files on disk as the
 * only record. handle() picks by path and method; collect() undoes percent escapes, then Base64,
 * and appends one JSON line, while upload() splits the form and writes the file with its fields
 * beside it. reports() and uploads() parse those same files again on each call, so a change to a
 * stored name or key must be made on both sides. One mutex covers the writes and the read-outs;
 * requests are parsed before it is taken.
 */
#include "server/collect/RoomdCollector.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/collect/RoomdMultipartReader.h"
#include "server/signal/RoomdMessageReader.h"

namespace fs = std::filesystem;

namespace {

// Gives -1 for a character outside the standard alphabet, which includes "=" and the "-" and "_"
// of the URL variant.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes are undone; a "+" stays a "+" (Base64 travels unescaped).
std::optional<std::string> percentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both hex digits must be there: "%3" at the end of the text fails, while "%3D" gives 3 * 16 +
    // 13 = 61, the character "=".
    if (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0) return std::nullopt;
    out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
    i += 2;
  }
  return out;
}

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // No indentation puts the whole value on one line, and line breaks inside strings are written as
  // escapes. reports() reads one record per line and depends on this.
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

RoomdServer::HttpResponse answer(int status, std::string body) {
  return {status, "text/plain", std::move(body)};
}

}  // namespace

RoomdCollector::RoomdCollector(std::string dataDir) : dataDir_(std::move(dataDir)) {}

std::optional<std::string> RoomdCollector::base64Decode(const std::string& text) {
  // Empty text passes this test and decodes to an empty string, so "message=" with nothing after
  // it is stored as an empty report.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      bool last = i + 4 == text.size();
      // Padding counts only in the last two places of the last group; a "=" anywhere else reaches
      // base64Value() and fails there.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits, cut into three bytes less one for each "=". "TWE=" gives 19,
    // 22, 4 and 0, so 0x4D6100, and with one padding character the bytes 4D 61, "Ma".
    uint32_t triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((triple >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

std::string RoomdCollector::safeFileName(const std::string& name) {
  std::string out;
  // Works on single bytes, so a multi-byte character becomes several "_". "../a b" turns into
  // ".._a_b" here and, once the leading dot is replaced, into "_._a_b".
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    out.push_back(ok ? c : '_');
  }
  while (!out.empty() && out.front() == '.') out.front() = '_';
  // The limit holds for this part alone; upload() still puts its number in front and adds ".json"
  // for the metadata.
  if (out.size() > 127) out.resize(127);
  return out.empty() ? "upload" : out;
}

RoomdServer::HttpResponse RoomdCollector::handle(const RoomdServer::HttpRequest& request) {
  std::string path = request.target.substr(0, request.target.find('?'));
  // Without a "?" the path is the whole target and the query stays empty; otherwise the query
  // starts one past the "?".
  std::string query = path.size() < request.target.size() ? request.target.substr(path.size() + 1) : "";
  if (path == "/collect") {
    if (request.method != "GET") return answer(405, "method not allowed\n");
    return collect(query);
  }
  if (path == "/upload") {
    if (request.method != "POST") return answer(405, "method not allowed\n");
    return upload(request);
  }
  return answer(404, "not found\n");
}

RoomdServer::HttpResponse RoomdCollector::collect(const std::string& query) {
  std::optional<std::string> encoded;
  size_t pos = 0;
  // A later message= replaces an earlier one. After the last pair pos becomes size + 1, which ends
  // the loop, and an empty query makes one pass over an empty pair.
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(pos, end - pos);
    if (pair.rfind("message=", 0) == 0) encoded = pair.substr(8);
    pos = end + 1;
  }
  if (!encoded) return answer(400, "missing message\n");
  auto unescaped = percentDecode(*encoded);
  // The order matters: a client may send "=" as "%3D", which is Base64 only after unescaping. A
  // failure in either step gives the same 400.
  auto message = unescaped ? base64Decode(*unescaped) : std::nullopt;
  if (!message) return answer(400, "message is not base64\n");
  Json::Value record(Json::objectValue);
  record["received"] = Json::Int64(std::time(nullptr));
  record["message"] = *message;
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  // The error code is not looked at here, since a folder that could not be made leaves the stream
  // below failed and leads to the 500.
  fs::create_directories(fs::path(dataDir_) / "collect", ec);
  std::ofstream file(fs::path(dataDir_) / "collect" / "reports.jsonl", std::ios::app | std::ios::binary);
  file << compact(record) << "\n";
  if (!file) return answer(500, "cannot store\n");
  return answer(200, "ok\n");
}

RoomdServer::HttpResponse RoomdCollector::upload(const RoomdServer::HttpRequest& request) {
  auto parts = RoomdMultipartReader::read(request.body, RoomdMultipartReader::boundaryOf(request.contentType));
  if (!parts) return answer(400, "not a multipart form\n");
  Json::Value fields(Json::objectValue);
  const RoomdMultipartReader::Part* file = nullptr;
  for (const auto& part : *parts) {
    if (part.name == "file" && part.fileName) {
      // Points into parts, which must therefore live until the file is written. If several parts
      // qualify, the last one is stored.
      file = &part;
    } else if (!part.name.empty() && part.data.size() <= 1024) {
      fields[part.name] = part.data;
    }
  }
  if (!file) return answer(400, "missing file\n");
  std::lock_guard<std::mutex> lock(mutex_);
  fs::path folder = fs::path(dataDir_) / "uploads";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Arrival order and uniqueness in one prefix; the client's name follows.
  char prefix[32];
  // The count starts at 0 with each collector, so the loop below steps over names left by an
  // earlier run: with 000001-a.log on disk, the next a.log becomes 000002-a.log.
  std::snprintf(prefix, sizeof prefix, "%06llu-", static_cast<unsigned long long>(++uploadCount_));
  std::string name = prefix + safeFileName(*file->fileName);
  while (fs::exists(folder / name)) {
    std::snprintf(prefix, sizeof prefix, "%06llu-", static_cast<unsigned long long>(++uploadCount_));
    name = prefix + safeFileName(*file->fileName);
  }
  // Set after the form fields so that a field called filename cannot replace it. This is the name
  // as the client sent it, unlike the filtered one on disk.
  fields["filename"] = *file->fileName;
  std::ofstream(folder / name, std::ios::binary) << file->data;
  std::ofstream meta(folder / (name + ".json"), std::ios::binary);
  meta << compact(fields);
  if (!meta) return answer(500, "cannot store\n");
  return answer(200, "ok\n");
}

std::vector<std::string> RoomdCollector::reports() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  std::ifstream file(fs::path(dataDir_) / "collect" / "reports.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    auto record = RoomdMessageReader::parseObject(line);
    // A line that does not parse as an object is skipped, and the remaining reports are still
    // returned.
    if (record) out.push_back(RoomdMessageReader::text(RoomdMessageReader::member(*record, "message")));
  }
  return out;
}

std::vector<RoomdCollector::Upload> RoomdCollector::uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Upload> out;
  fs::path folder = fs::path(dataDir_) / "uploads";
  std::error_code ec;
  std::vector<fs::path> names;
  // With an error code passed, a missing folder gives an empty loop instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".json") names.push_back(entry.path());
  }
  // Directory order is unspecified. The zero-padded prefix makes text order follow the number for
  // up to six digits.
  std::sort(names.begin(), names.end());
  for (const auto& path : names) {
    Upload upload;
    upload.fileName = path.filename().string();
    std::ifstream data(path, std::ios::binary);
    upload.data.assign(std::istreambuf_iterator<char>(data), {});
    std::ifstream metaFile(path.string() + ".json", std::ios::binary);
    std::string metaText((std::istreambuf_iterator<char>(metaFile)), {});
    // Without readable metadata the upload is still listed, with its name and data and the form
    // fields left empty.
    if (auto meta = RoomdMessageReader::parseObject(metaText)) {
      auto field = [&](const char* key) { return RoomdMessageReader::text(RoomdMessageReader::member(*meta, key)); };
      upload.appId = field("app_id");
      upload.deviceId = field("device_id");
      upload.sdkType = field("sdk_type");
      upload.zip = field("zip");
      upload.timestamp = field("timestamp");
    }
    out.push_back(std::move(upload));
  }
  return out;
}
