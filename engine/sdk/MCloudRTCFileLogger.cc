#include "engine/sdk/MCloudRTCFileLogger.h"

#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/rtc_base/logging.h"

namespace {
constexpr char kCallPrefix[] = "webrtc_log_call";
constexpr char kAppPrefix[] = "webrtc_log_app";
}  // namespace

// Files <prefix>_0 .. _N-1; _0 is the newest. The call type keeps <prefix>_first, the call's start.
class MCloudRTCFileLogger::Sink : public rtc::LogSink {
 public:
  Sink(std::string dir, std::string prefix, uint64_t max, bool keep_first)
      : dir_(std::move(dir)), prefix_(std::move(prefix)), keep_first_(keep_first) {
    per_file_ = std::max<uint64_t>(1024, max / (kRotatingFiles + (keep_first_ ? 1 : 0)));
    std::filesystem::create_directories(dir_);
    Open(keep_first_ ? Path("first") : Path("0"));
  }
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> l(mu_);
    if (written_ + message.size() > per_file_) Rotate();
    out_ << message;
    out_.flush();
    written_ += message.size();
  }
  std::string Path(const std::string& suffix) const { return dir_ + "/" + prefix_ + "_" + suffix; }
  std::vector<std::string> Files() const {
    std::vector<std::string> f;
    if (keep_first_) f.push_back(Path("first"));
    for (int i = kRotatingFiles - 1; i >= 0; --i) f.push_back(Path(std::to_string(i)));
    return f;
  }

 private:
  void Open(const std::string& path) {
    out_.close();
    out_.open(path, std::ios::binary | std::ios::trunc);
    written_ = 0;
  }
  void Rotate() {
    out_.close();
    std::error_code ec;
    for (int i = kRotatingFiles - 1; i > 0; --i)
      std::filesystem::rename(Path(std::to_string(i - 1)), Path(std::to_string(i)), ec);
    Open(Path("0"));
  }
  std::string dir_, prefix_;
  bool keep_first_;
  uint64_t per_file_;
  std::mutex mu_;
  std::ofstream out_;
  uint64_t written_ = 0;
};

MCloudRTCFileLogger::MCloudRTCFileLogger(std::string dirPath, uint64_t maxFileSize,
                                         MCloudRTCFileLoggerRotationType rotationType)
    : dir_(std::move(dirPath)), max_file_size_(maxFileSize), rotation_type_(rotationType) {}

MCloudRTCFileLogger::~MCloudRTCFileLogger() { stop(); }

void MCloudRTCFileLogger::start() {
  if (sink_) return;
  bool call = rotation_type_ == MCloudRTCFileLoggerTypeCall;
  sink_ = std::make_unique<Sink>(dir_, call ? kCallPrefix : kAppPrefix, max_file_size_, call);
  rtc::LogMessage::AddLogToStream(sink_.get(), static_cast<rtc::LoggingSeverity>(severity));
}

void MCloudRTCFileLogger::stop() {
  if (!sink_) return;
  rtc::LogMessage::RemoveLogToStream(sink_.get());
  sink_.reset();
}

std::vector<uint8_t> MCloudRTCFileLogger::logData() {
  std::vector<uint8_t> out;
  if (sink_) return out;
  bool call = rotation_type_ == MCloudRTCFileLoggerTypeCall;
  std::string base = dir_ + "/" + (call ? kCallPrefix : kAppPrefix) + "_";
  std::vector<std::string> files;
  if (call) files.push_back(base + "first");
  for (int i = kRotatingFiles - 1; i >= 0; --i) files.push_back(base + std::to_string(i));
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}
