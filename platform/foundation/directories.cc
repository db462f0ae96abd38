#include "platform/foundation/directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace platform::foundation {
namespace {

constexpr const char* kApplicationFolder = "mirelrtc";

std::mutex& OverrideMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::map<Directory, std::string>& Overrides() {
  static auto* overrides = new std::map<Directory, std::string>;
  return *overrides;
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  passwd pw{};
  passwd* result = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &result) == 0 && result && pw.pw_dir) {
    return pw.pw_dir;
  }
  return "";
}

// The XDG variable when it holds an absolute path, else the default below the home directory.
std::string BaseDirectory(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  std::string home = HomeDirectory();
  return home.empty() ? "" : home + "/" + fallback;
}

}  // namespace

bool createDirectoryAtPath(const std::string& path) {
  if (path.empty()) return false;
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string prefix = path.substr(0, at);
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string directoryPath(Directory which) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    auto it = Overrides().find(which);
    if (it != Overrides().end()) path = it->second;
  }
  if (path.empty()) {
    std::string base;
    switch (which) {
      case Directory::Documents:
        base = BaseDirectory("XDG_DATA_HOME", ".local/share");
        break;
      case Directory::Caches:
        base = BaseDirectory("XDG_CACHE_HOME", ".cache");
        break;
      case Directory::Config:
        base = BaseDirectory("XDG_CONFIG_HOME", ".config");
        break;
      case Directory::PhotoAlbum:
        base = BaseDirectory("XDG_PICTURES_DIR", "Pictures");
        break;
    }
    if (base.empty()) return "";
    path = base + "/" + kApplicationFolder;
  }
  createDirectoryAtPath(path);
  return path;
}

void setDirectoryOverride(Directory which, std::optional<std::string> path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  if (path && !path->empty()) {
    Overrides()[which] = *path;
  } else {
    Overrides().erase(which);
  }
}

std::string saveVideoToPhotoAlbum(const std::string& path) {
  const std::string album = directoryPath(Directory::PhotoAlbum);
  if (album.empty() || path.empty()) return "";
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path source(path);
  if (!fs::is_regular_file(source, ec)) return "";
  // A name already in the album gets a number rather than being replaced.
  fs::path target = fs::path(album) / source.filename();
  for (int n = 1; fs::exists(target, ec); ++n) {
    target = fs::path(album) / (source.stem().string() + "-" + std::to_string(n) + source.extension().string());
  }
  fs::copy_file(source, target, ec);
  return ec ? "" : target.string();
}

}  // namespace platform::foundation
