#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>

// Sends the operator's quality, service-level, error and event reports to the log collector and
// describes the device and its network for them. Class operations only, no state but the
// collector address; callable from any thread (the room model calls delivery on a global queue).
class RtcLogInfoReporter {
 public:
  static void initializeReporter();
  static void deInitialize() {}

  // Compact JSON of the dictionary, then delivery. `baseURL` empty: collectorBaseURL().
  static void deliveryDict(const Json::Value& dict, int32_t type, const std::string& baseURL = {});
  // GET <collector>/collect?message=<Base64 of prefix + text>; the reply is ignored and a failed
  // request is only written to the console.
  static void delivery(const std::string& text, int32_t type, const std::string& baseURL = {});

  // "[RTC_SLI]" (3), "[RTC_LOG]" (4), "[RTC_ANTI_WEAK]" (5), "[RTC_QUALITY_CONTROL]" otherwise.
  static std::string prefixForType(int32_t type);
  // The request address of one report text.
  static std::string collectURLForMessage(const std::string& text, int32_t type,
                                          const std::string& baseURL = {});

  // Scheme, host and port of the process's log collector, without a trailing "/".
  static void setCollectorBaseURL(const std::string& url);
  static std::string collectorBaseURL();
  // "http[s]://host[:port]" without trailing "/"; nullopt for anything else (a path, a query,
  // credentials, another scheme).
  static std::optional<std::string> normalizedCollectorURL(const std::string& url);

  static int64_t appUsedCPURatio();
  static int64_t appUsedMemRatio();
  static int64_t sysUsedCPURatio();
  static int64_t sysUsedMemRatio();

  // The hardware machine identifier (uname machine), "iphone" when unreadable.
  static std::string deviceModel();
  // The model name of this machine: the phone name of a phone identifier, else the firmware's
  // product name, else the processor's model name, else the identifier.
  static std::string deviceName();
  // "unreachable", "wifi", "4G", "3G", "2G" or "unknown".
  static std::string networkStatusString();

  // The parts of deviceName and networkStatusString that read the system, for tests.
  static std::string phoneNameForIdentifier(const std::string& identifier);
  static std::string machineModelName(const std::string& dmiDir, const std::string& cpuinfoPath);
  static std::string networkStatusFromRoutes(const std::string& ipv4RoutePath,
                                             const std::string& ipv6RoutePath);
};
