/*
 * Sends log and quality messages to a collector over HTTP and describes the machine they come
 * from. A message gets a tag for its type, is Base64 encoded and escaped, and travels in the query
 * of a GET request whose outcome is not returned to the caller. The collector's base URL is
 * process-wide state behind a mutex, used when a call gives no base of its own. Device names come
 * from uname, firmware tables and processor information, and the network state comes from the
 * kernel's routing tables.
 */
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/foundation/console.h"
#include "platform/foundation/url_session.h"
#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCStringEncode.h"
#include "sdk/util/RTCUtilities.h"
#include "sdk/util/RtcDeviceUtils.h"

namespace {

// The mutex and the base URL are never deleted, so deliveries during process exit can still use
// them.
std::mutex& CollectorMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::string& CollectorBase() {
  static auto* base = new std::string("http://127.0.0.1:8990");
  return *base;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A missing or unreadable file gives an empty string, which IsPlaceholder counts as no name.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trim(line);
}

// Firmware placeholders that name no product.
bool IsPlaceholder(const std::string& v) {
  static const char* const kPlaceholders[] = {
      "",    "To Be Filled By O.E.M.", "System Product Name", "Default string", "Not Specified",
      "None"};
  for (const char* p : kPlaceholders) {
    if (v == p) return true;
  }
  return false;
}

// Interfaces of a cellular modem.
bool IsCellular(const std::string& name) {
  // rfind with position 0 is a prefix test, so "wwan0" matches and "xwwan0" does not.
  return name.rfind("wwan", 0) == 0 || name.rfind("rmnet", 0) == 0 || name.rfind("ppp", 0) == 0 ||
         name.rfind("ccmni", 0) == 0;
}

}  // namespace

void RtcLogInfoReporter::initializeReporter() { RTCLogInfo("rtc upload: %s", __func__); }

void RtcLogInfoReporter::setCollectorBaseURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(CollectorMutex());
  // Trailing slashes go because "/collect" is appended later. The lock covers the trimming too, so
  // no reader sees a half-trimmed value.
  CollectorBase() = url;
  while (!CollectorBase().empty() && CollectorBase().back() == '/') CollectorBase().pop_back();
}

std::string RtcLogInfoReporter::collectorBaseURL() {
  std::lock_guard<std::mutex> lock(CollectorMutex());
  return CollectorBase();
}

// Types other than 3, 4 and 5 share the quality-control tag.
std::string RtcLogInfoReporter::prefixForType(int32_t type) {
  switch (type) {
    case 3:
      return "[RTC_SLI]";
    case 4:
      return "[RTC_LOG]";
    case 5:
      return "[RTC_ANTI_WEAK]";
    default:
      return "[RTC_QUALITY_CONTROL]";
  }
}

std::optional<std::string> RtcLogInfoReporter::normalizedCollectorURL(const std::string& url) {
  std::string base = url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  size_t scheme = base.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  const std::string name = base.substr(0, scheme);
  if (name != "http" && name != "https") return std::nullopt;
  const std::string authority = base.substr(scheme + 3);
  // Trailing slashes are already gone, so a slash found here begins a path. The other characters
  // would bring in a query, a fragment, user information or blanks.
  if (authority.empty() || authority.find_first_of("/?#@ \t\r\n") != std::string::npos) return std::nullopt;
  return base;
}

// The tag is encoded together with the text, so the receiver must decode the message before it can
// tell the type. A given baseURL is used as it stands, without trimming.
std::string RtcLogInfoReporter::collectURLForMessage(const std::string& text, int32_t type,
                                                     const std::string& baseURL) {
  // "+", "/" and "=" of the Base64 alphabet mean something else in a query; escaped, every
  // standard query parser gives the Base64 text back unchanged.
  std::string base64 = base64Encode(prefixForType(type) + text);
  return (baseURL.empty() ? collectorBaseURL() : baseURL) + "/collect?message=" +
         urlEncodeWithCharacterSet(base64, "+/=");
}

void RtcLogInfoReporter::deliveryDict(const Json::Value& dict, int32_t type, const std::string& baseURL) {
  delivery(jsonStr(dict), type, baseURL);
}

// Returns without waiting for the answer. The text is also written to the SDK log in full, before
// encoding.
void RtcLogInfoReporter::delivery(const std::string& text, int32_t type, const std::string& baseURL) {
  RTCLogInfo("delivery prefix:%s, log:%s", prefixForType(type).c_str(), text.c_str());
  platform::foundation::URLRequest request;
  request.url = collectURLForMessage(text, type, baseURL);
  request.httpMethod = "GET";
  platform::foundation::URLSession::Shared().dataTask(
      std::move(request), [](const auto&, const auto&, const auto& error) {
        // Only an error object is reported; the handler looks at neither the response nor its
        // body, and nothing is sent again.
        if (!error) return;
        platform::foundation::ConsoleWritef("failed to send monitor information: %s.",
                                            error->description().c_str());
      });
}

int64_t RtcLogInfoReporter::appUsedCPURatio() { return RtcDeviceUtils::GetCpuUsagePercentage(); }
int64_t RtcLogInfoReporter::appUsedMemRatio() { return RtcDeviceUtils::GetMemUsagePercent(); }
int64_t RtcLogInfoReporter::sysUsedCPURatio() { return RtcDeviceUtils::GetSysCpuUsagePercentage(); }
int64_t RtcLogInfoReporter::sysUsedMemRatio() { return RtcDeviceUtils::GetSysMemUsagePercentage(); }

// On Linux this is the architecture, such as "x86_64"; the fixed text stands in when uname fails
// or names nothing.
std::string RtcLogInfoReporter::deviceModel() {
  utsname u{};
  if (uname(&u) != 0 || u.machine[0] == '\0') return "iphone";
  return u.machine;
}

std::string RtcLogInfoReporter::phoneNameForIdentifier(const std::string& identifier) {
  static const std::map<std::string, std::string> kNames = {
      {"iPhone5,3", "iPhone 5c"},          {"iPhone5,4", "iPhone 5c"},
      {"iPhone6,1", "iPhone 5s"},          {"iPhone6,2", "iPhone 5s"},
      {"iPhone7,1", "iPhone 6 Plus"},      {"iPhone7,2", "iPhone 6"},
      {"iPhone8,1", "iPhone 6s"},          {"iPhone8,2", "iPhone 6s Plus"},
      {"iPhone8,4", "iPhone SE"},          {"iPhone9,1", "iPhone 7"},
      {"iPhone9,3", "iPhone 7"},           {"iPhone9,2", "iPhone 7 Plus"},
      {"iPhone9,4", "iPhone 7 Plus"},      {"iPhone10,1", "iPhone 8"},
      {"iPhone10,4", "iPhone 8"},          {"iPhone10,2", "iPhone 8 Plus"},
      {"iPhone10,5", "iPhone 8 Plus"},     {"iPhone10,3", "iPhone X"},
      {"iPhone10,6", "iPhone X"},          {"iPhone11,2", "iPhone XS"},
      {"iPhone11,4", "iPhone XS Max"},     {"iPhone11,6", "iPhone XS Max"},
      {"iPhone11,8", "iPhone XR"},         {"iPhone12,1", "iPhone 11"},
      {"iPhone12,3", "iPhone 11 Pro"},     {"iPhone12,5", "iPhone 11 Pro Max"},
      {"iPhone12,8", "iPhone SE2"},        {"iPhone13,1", "iPhone 12 Mini"},
      {"iPhone13,2", "iPhone 12"},         {"iPhone13,3", "iPhone 12 Pro"},
      {"iPhone13,4", "iPhone 12 Pro Max"}, {"iPhone14,2", "iPhone 13 Pro"},
      {"iPhone14,3", "iPhone 13 Pro Max"}, {"iPhone14,4", "iPhone 13 Mini"},
      {"iPhone14,5", "iPhone 13"},         {"iPhone14,6", "iPhone SE3"},
      {"iPhone14,7", "iPhone 14"},         {"iPhone14,8", "iPhone 14 Plus"},
      {"iPhone15,2", "iPhone 14 Pro"},     {"iPhone15,3", "iPhone 14 Pro Max"},
      {"i386", "iPhone Simulator"},        {"x86_64", "iPhone Simulator"},
  };
  // An identifier missing from the table is returned unchanged, so a newer model still shows up in
  // reports.
  auto it = kNames.find(identifier);
  return it == kNames.end() ? identifier : it->second;
}

// The firmware tables are tried first and cpuinfo only when they give no usable product. The
// result is empty when neither names the machine. Both paths are parameters, so other files can be
// read in their place.
std::string RtcLogInfoReporter::machineModelName(const std::string& dmiDir,
                                                 const std::string& cpuinfoPath) {
  std::string product = FirstLine(dmiDir + "/product_name");
  if (!IsPlaceholder(product)) {
    std::string vendor = FirstLine(dmiDir + "/sys_vendor");
    // The vendor is not repeated: "Foo" with "Foo 5" gives "Foo 5", while "Foo" with "Model 5"
    // gives "Foo Model 5".
    if (IsPlaceholder(vendor) || product.rfind(vendor, 0) == 0) return product;
    return vendor + " " + product;
  }
  // Boards without firmware tables name themselves in "Model"; PCs name the processor.
  std::ifstream in(cpuinfoPath);
  std::string line, processor;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    if (value.empty()) continue;
    // "Model" wins at once wherever it stands, while the first "model name" is only kept until the
    // file ends. Keys are case-sensitive, so the "model" number line of a PC matches neither.
    if (key == "Model") return value;
    if (key == "model name" && processor.empty()) processor = value;
  }
  return processor;
}

// The raw identifier is the last resort, so the name is not empty even when the machine gives no
// product or processor.
std::string RtcLogInfoReporter::deviceName() {
  std::string identifier = deviceModel();
  // Phone identifiers keep their names; "x86_64" here is a real machine, not a simulator.
  if (identifier.rfind("iPhone", 0) == 0) return phoneNameForIdentifier(identifier);
  std::string name = machineModelName("/sys/class/dmi/id", "/proc/cpuinfo");
  return name.empty() ? identifier : name;
}

// Takes the interface of the first usable default route, IPv4 before IPv6, and classifies it by
// name. A wired interface therefore also reads as "wifi", and a file that cannot be opened counts
// as having no routes.
std::string RtcLogInfoReporter::networkStatusFromRoutes(const std::string& ipv4RoutePath,
                                                        const std::string& ipv6RoutePath) {
  // Reachable means a default route, as the zero-address reachability asks; a link that needs
  // no set-up counts as "wifi", a cellular modem's radio technology is not known here.
  std::string via;
  {
    std::ifstream in(ipv4RoutePath);
    std::string line;
    std::getline(in, line);  // header
    while (via.empty() && std::getline(in, line)) {
      std::istringstream fields(line);
      std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
      // A line with too few fields is skipped rather than judged on partly filled values.
      if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
        continue;
      // The flags are hexadecimal text, and bit 0x1 marks a route that is up. The mask must be
      // zero as well as the destination, because a narrower route, such as a /1, can share the
      // zero destination.
      unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
      if (destination == "00000000" && mask == "00000000" && (f & 0x1) && iface != "lo")
        via = iface;
    }
  }
  // Read only when IPv4 gave no default route. This table has no header line, so its first line is
  // already a route.
  if (via.empty()) {
    std::ifstream in(ipv6RoutePath);
    std::string line;
    while (via.empty() && std::getline(in, line)) {
      std::istringstream fields(line);
      std::string dest, destLen, src, srcLen, next, metric, refcnt, use, flags, iface;
      if (!(fields >> dest >> destLen >> src >> srcLen >> next >> metric >> refcnt >> use >>
            flags >> iface))
        continue;
      unsigned long f = std::strtoul(flags.c_str(), nullptr, 16);
      // Up, and not a reject route (the kernel's unreachable default).
      if (dest == std::string(32, '0') && destLen == "00" && (f & 0x1) && !(f & 0x200) &&
          iface != "lo")
        via = iface;
    }
  }
  if (via.empty()) return "unreachable";
  // "unknown" still means reachable: it marks a cellular interface, not a failed lookup.
  return IsCellular(via) ? "unknown" : "wifi";
}

std::string RtcLogInfoReporter::networkStatusString() {
  return networkStatusFromRoutes("/proc/net/route", "/proc/net/ipv6_route");
}
