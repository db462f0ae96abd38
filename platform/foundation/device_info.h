#pragma once

#include <string>

namespace platform::foundation {

// What the SDK reports as the device: machine, operating system and its version.
class DeviceInfo {
 public:
  static std::string machine();        // uname machine, e.g. "x86_64"
  static std::string model();          // the DMI product name, else the machine
  static std::string systemName();     // os-release NAME, else the kernel name
  static std::string systemVersion();  // os-release VERSION_ID, else the kernel release
  static std::string kernelRelease();
  // A value of an os-release file ("" when absent); `path` is for tests.
  static std::string osReleaseValue(const std::string& key,
                                    const std::string& path = "/etc/os-release");
};

}  // namespace platform::foundation
