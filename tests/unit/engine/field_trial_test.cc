/*
 * Checks parsing, lookup and replacement of field trials, which are kept as one process-wide
 * string of the form name/value/. The text can be installed directly or built from a dictionary,
 * and lookups then read whatever was installed last. Text that does not parse leaves the earlier
 * trials in place. Since this state outlives a test, the tests install what they need before
 * looking anything up.
 */
#include "engine/rtc_base/field_trial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/sdk/MCloudRTCFieldTrials.h"
#include "engine/sdk/base/mcloud_rtc_logging.h"

namespace {

using webrtc::field_trial::FindFullName;
using webrtc::field_trial::GetFieldTrialString;
using webrtc::field_trial::InitFieldTrialsFromString;
using webrtc::field_trial::IsDisabled;
using webrtc::field_trial::IsEnabled;
using webrtc::field_trial::ParseFieldTrialsString;

using Trials = std::map<std::string, std::string>;

TEST(FieldTrial, ParsesKeyValuePairs) {
  struct Case {
    const char* text;
    std::optional<Trials> trials;
  } cases[] = {
      {"", Trials{}},
      {"A/B/", Trials{{"A", "B"}}},
      {"A/B/C.d/12/", Trials{{"A", "B"}, {"C.d", "12"}}},
      {"A//", Trials{{"A", ""}}},
      {"A/first/A/second/", Trials{{"A", "first"}}},
      {"A/B", std::nullopt},
      {"A/", std::nullopt},
      {"/B/", std::nullopt},
      {"A/B/C", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFieldTrialsString(c.text), c.trials) << c.text;
}

TEST(FieldTrial, LookupAndTheEnabledPrefixRule) {
  // Matching is by case-sensitive prefix: "Enabled-80" counts as enabled, while "enabled" and "
  // Enabled" with a leading space do not.
  ASSERT_TRUE(InitFieldTrialsFromString(
      "On/Enabled/OnExtra/Enabled-80/Lower/enabled/Off/Disabled/Num/42/Space/ Enabled/"));
  EXPECT_TRUE(IsEnabled("On"));
  EXPECT_TRUE(IsEnabled("OnExtra"));
  EXPECT_FALSE(IsEnabled("Lower"));
  EXPECT_FALSE(IsEnabled("Space"));
  EXPECT_FALSE(IsEnabled("Off"));
  EXPECT_TRUE(IsDisabled("Off"));
  EXPECT_FALSE(IsEnabled("Missing"));
  EXPECT_FALSE(IsDisabled("Missing"));
  EXPECT_EQ(FindFullName("Num"), "42");
  EXPECT_EQ(FindFullName("Missing"), "");
  // A name must match a whole key, so text that merely occurs in the installed string finds
  // nothing.
  EXPECT_EQ(FindFullName("On/Enabled"), "");
}

TEST(FieldTrial, MalformedTextKeepsThePreviousTrials) {
  ASSERT_TRUE(InitFieldTrialsFromString("Keep/Enabled/"));
  EXPECT_FALSE(InitFieldTrialsFromString("Broken/Enabled"));
  EXPECT_TRUE(IsEnabled("Keep"));
  EXPECT_EQ(GetFieldTrialString(), "Keep/Enabled/");
}

TEST(FieldTrial, ReinstallingWhileOtherThreadsReadIsSafe) {
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  // Installed before the readers start, because a lookup without it would return an empty string
  // and be counted as bad.
  ASSERT_TRUE(InitFieldTrialsFromString("Gen/a/"));
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        std::string v = FindFullName("Gen");
        if (v != "a" && v != "b") ++bad;
      }
    });
  }
  // The two texts differ in length and number of entries, so a reader that saw a half-replaced set
  // would likely get something other than "a" or "b".
  for (int i = 0; i < 2000; ++i) InitFieldTrialsFromString(i % 2 ? "Gen/a/X/1/" : "Gen/b/");
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

// Captures log lines for as long as it lives. The old level is read before it is changed and put
// back at the end.
class LogLines {
 public:
  LogLines() : previous_(MCloudRTCGetMinDebugLogLevel()) {
    MCloudRTCSetMinDebugLogLevel(MCloudRTCLoggingSeverityVerbose);
    MCloudRTCSetLogSink(
        [this](MCloudRTCLoggingSeverity, const std::string& l) { lines.push_back(l); });
  }
  ~LogLines() {
    // The sink holds a pointer to this object, so it has to be removed before the object goes
    // away.
    MCloudRTCSetLogSink(nullptr);
    MCloudRTCSetMinDebugLogLevel(previous_);
  }
  std::vector<std::string> lines;

 private:
  MCloudRTCLoggingSeverity previous_;
};

TEST(FieldTrialDictionary, JoinsEntriesAndInstallsThem) {
  RTCInitFieldTrialDictionary(MCloudRTCFieldTrialDictionary{{"A", "Enabled"}, {"B.c", "7"}});
  EXPECT_EQ(GetFieldTrialString(), "A/Enabled/B.c/7/");
  EXPECT_TRUE(IsEnabled("A"));
}

TEST(FieldTrialDictionary, NullAndUnconvertibleDictionariesInstallNothing) {
  // Installed before the log capture starts, so only the two refused calls can add lines.
  RTCInitFieldTrialDictionary(MCloudRTCFieldTrialDictionary{{"Prev", "Enabled"}});
  LogLines log;
  RTCInitFieldTrialDictionary(nullptr);
  // The bytes ff fe are not valid UTF-8. One such value rejects the whole dictionary, including
  // the good entry X.
  RTCInitFieldTrialDictionary(MCloudRTCFieldTrialDictionary{{"Bad", "\xff\xfe"}, {"X", "1"}});
  EXPECT_EQ(log.lines, (std::vector<std::string>{"No fieldTrials provided.",
                                                 "Failed to convert field trial string."}));
  EXPECT_EQ(GetFieldTrialString(), "Prev/Enabled/");
}

TEST(FieldTrialDictionary, AnEntryHoldingTheSeparatorIsLeftOutAndTheRestStayIntact) {
  LogLines log;
  // Joined as it stands, X/Y would add a separator and give seven parts instead of an even number,
  // and the whole text would be refused. Dropping that one entry keeps A and Z.
  RTCInitFieldTrialDictionary(MCloudRTCFieldTrialDictionary{
      {"A", "Enabled"}, {"MRTC-Video-Degradation-Preference", "X/Y"}, {"Z", "2"}});
  EXPECT_EQ(GetFieldTrialString(), "A/Enabled/Z/2/");
  EXPECT_EQ(FindFullName("Z"), "2");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("MRTC-Video-Degradation-Preference"), std::string::npos);
}

}  // namespace
