/*
 * Checks the static helpers of RtcLogInfoReporter: the tag for a report type, the collect URL, the
 * rules for a collector address, device names and network status. The tables for machine model and
 * routes read fixture files in place of the system's own, so those rows do not depend on the
 * machine. The collector address is shared by the process, so a test that sets it affects the ones
 * that run after it.
 */
#include "sdk/MirelRtcRoom/message/RtcLogInfoReporter.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/util/RTCStringEncode.h"

namespace {

const std::string kDevice = std::string(MRTC_FIXTURES_DIR) + "/stats/device/";

TEST(RtcLogInfoReporter, PrefixByReportType) {
  // Types without a tag of their own, here 6 and -1, fall back to the quality control tag that 0
  // to 2 use.
  const std::pair<int, const char*> cases[] = {{0, "[RTC_QUALITY_CONTROL]"},
                                               {1, "[RTC_QUALITY_CONTROL]"},
                                               {2, "[RTC_QUALITY_CONTROL]"},
                                               {3, "[RTC_SLI]"},
                                               {4, "[RTC_LOG]"},
                                               {5, "[RTC_ANTI_WEAK]"},
                                               {6, "[RTC_QUALITY_CONTROL]"},
                                               {-1, "[RTC_QUALITY_CONTROL]"}};
  for (const auto& [type, prefix] : cases)
    EXPECT_EQ(RtcLogInfoReporter::prefixForType(type), prefix);
}

TEST(RtcLogInfoReporter, CollectUrlCarriesTheEscapedBase64OfPrefixAndText) {
  // The trailing slash has to be dropped when the URL is built, or the result would have two
  // slashes before "collect" and miss the expected head.
  RtcLogInfoReporter::setCollectorBaseURL("http://collector.test:81/");
  // This text's Base64 has "+", "/" and "=" in it.
  const std::string text = "{\"a\":\">>>???~~\"}";
  // The tag is encoded together with the text: 9 + 16 = 25 bytes give 36 Base64 characters, the
  // last two of them padding.
  std::string base64 = base64Encode("[RTC_SLI]" + text);
  ASSERT_NE(base64.find('+'), std::string::npos);
  ASSERT_NE(base64.find('/'), std::string::npos);
  ASSERT_NE(base64.find('='), std::string::npos);
  std::string url = RtcLogInfoReporter::collectURLForMessage(text, 3);
  const std::string head = "http://collector.test:81/collect?message=";
  ASSERT_EQ(url.rfind(head, 0), 0u) << url;
  std::string query = url.substr(head.size());
  EXPECT_EQ(query.find_first_of("+/="), std::string::npos) << query;
  EXPECT_EQ(urlDecode(query), base64);
  RtcLogInfoReporter::setCollectorBaseURL("http://127.0.0.1:8990");
}

TEST(RtcLogInfoReporter, CollectorAddressOfASessionOrTheProcess) {
  // An accepted address is http or https with a host and an optional port; a lone trailing slash
  // is removed. Another scheme, a path, a user name, an empty host or a missing scheme gives no
  // value, which value_or turns into the table's empty string.
  const std::pair<const char*, const char*> cases[] = {{"http://127.0.0.1:8188", "http://127.0.0.1:8188"},
                                                       {"https://collector.test/", "https://collector.test"},
                                                       {"http://[::1]:81", "http://[::1]:81"},
                                                       {"ftp://collector.test", ""},
                                                       {"http://collector.test/collect", ""},
                                                       {"http://user@collector.test", ""},
                                                       {"http://", ""},
                                                       {"collector.test", ""}};
  for (const auto& [url, expected] : cases) {
    auto base = RtcLogInfoReporter::normalizedCollectorURL(url);
    EXPECT_EQ(base.value_or(""), expected) << url;
  }
  // The third argument replaces the process-wide address for this one URL. "[RTC_LOG]x" is 10
  // bytes, so its Base64 ends in two padding characters, escaped as %3D%3D.
  EXPECT_EQ(RtcLogInfoReporter::collectURLForMessage("x", 4, "http://127.0.0.1:8188"),
            "http://127.0.0.1:8188/collect?message=W1JUQ19MT0ddeA%3D%3D");
  EXPECT_EQ(RtcLogInfoReporter::collectURLForMessage("x", 4).rfind(RtcLogInfoReporter::collectorBaseURL(), 0), 0u);
}

TEST(RtcLogInfoReporter, PhoneNamesAndUnknownIdentifiers) {
  const std::pair<const char*, const char*> cases[] = {{"iPhone12,8", "iPhone SE2"},
                                                       {"iPhone10,6", "iPhone X"},
                                                       {"iPhone15,3", "iPhone 14 Pro Max"},
                                                       {"iPad8,1", "iPad8,1"},
                                                       {"x86_64", "iPhone Simulator"}};
  for (const auto& [id, name] : cases)
    EXPECT_EQ(RtcLogInfoReporter::phoneNameForIdentifier(id), name);
}

TEST(RtcLogInfoReporter, MachineModelFromFirmwareOrProcessor) {
  struct Case {
    const char* dmi;
    const char* cpuinfo;
    const char* expected;
  };
  // The first two rows share the processor file, so their different answers come from the firmware
  // side: a real model wins, a placeholder gives way to the processor name.
  const Case cases[] = {
      {"dmi_pc", "cpuinfo_x86", "LENOVO ThinkPad X1 Carbon Gen 9"},
      {"dmi_placeholder", "cpuinfo_x86", "AMD EPYC 7B13"},
      {"missing", "cpuinfo_arm", "Raspberry Pi 4 Model B Rev 1.1"},
      {"missing", "missing", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RtcLogInfoReporter::machineModelName(kDevice + c.dmi, kDevice + c.cpuinfo),
              c.expected)
        << c.dmi << " " << c.cpuinfo;
  }
  // This machine: a real model, never the phone table's answer for a PC.
  std::string name = RtcLogInfoReporter::deviceName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, "iPhone Simulator");
  EXPECT_NE(RtcLogInfoReporter::deviceModel(), "");
}

TEST(RtcLogInfoReporter, NetworkStatusFromTheDefaultRoute) {
  struct Case {
    const char* v4;
    const char* v6;
    const char* expected;
  };
  // Row four differs from row three only in the IPv6 file, which shows that a default route there
  // is enough. A wired default route also counts as wifi, while a wwan one gives unknown.
  const Case cases[] = {
      {"route_default_eth", "missing", "wifi"},
      {"route_default_wwan", "missing", "unknown"},
      {"route_no_default", "ipv6_route_unreachable", "unreachable"},
      {"route_no_default", "ipv6_route_default_wlan", "wifi"},
      {"missing", "missing", "unreachable"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RtcLogInfoReporter::networkStatusFromRoutes(kDevice + c.v4, kDevice + c.v6),
              c.expected)
        << c.v4 << " " << c.v6;
  }
}

}  // namespace
