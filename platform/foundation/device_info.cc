#include "platform/foundation/device_info.h"

#include <sys/utsname.h>

#include <fstream>

namespace platform::foundation {
namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::string DeviceInfo::machine() {
  utsname u{};
  return uname(&u) == 0 ? u.machine : "";
}

std::string DeviceInfo::model() {
  std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
  return product.empty() ? machine() : product;
}

std::string DeviceInfo::kernelRelease() {
  utsname u{};
  return uname(&u) == 0 ? u.release : "";
}

std::string DeviceInfo::systemName() {
  std::string name = osReleaseValue("NAME");
  if (name.empty()) name = osReleaseValue("NAME", "/usr/lib/os-release");
  if (!name.empty()) return name;
  utsname u{};
  return uname(&u) == 0 ? u.sysname : "";
}

std::string DeviceInfo::systemVersion() {
  std::string version = osReleaseValue("VERSION_ID");
  if (version.empty()) version = osReleaseValue("VERSION_ID", "/usr/lib/os-release");
  return version.empty() ? kernelRelease() : version;
}

std::string DeviceInfo::osReleaseValue(const std::string& key, const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 ||
        line[key.size()] != '=')
      continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped.push_back(value[i]);
    }
    return unescaped;
  }
  return "";
}

}  // namespace platform::foundation
