#include "sdk/util/RTCStringEncode.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/console.h"

namespace {

Json::Value LoadCases() {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR) + "/util/encode_cases.json");
  Json::Value root;
  std::string errors;
  Json::CharReaderBuilder builder;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
  return root;
}

class ConsoleCapture {
 public:
  ConsoleCapture() {
    platform::foundation::SetConsoleSink([this](const std::string& l) { lines.push_back(l); });
  }
  ~ConsoleCapture() { platform::foundation::SetConsoleSink(nullptr); }
  std::vector<std::string> lines;
};

// Expected values come from Python's base64 and urllib.parse (make_encode_fixture.py).
TEST(RTCStringEncode, AgreesWithPythonOnTheFixtureTable) {
  ConsoleCapture console;
  Json::Value root = LoadCases();
  ASSERT_GT(root["cases"].size(), 10u);
  for (const auto& c : root["cases"]) {
    const std::string text = c["text"].asString();
    SCOPED_TRACE(text);
    EXPECT_EQ(base64Encode(text), c["base64"].asString());
    EXPECT_EQ(base64Decode(c["base64"].asString()), text);
    EXPECT_EQ(encodeUrlComponent(text), c["component"].asString());
    EXPECT_EQ(urlDecode(c["component"].asString()), text);
    for (const auto& set : c["charset"].getMemberNames()) {
      EXPECT_EQ(urlEncodeWithCharacterSet(text, set), c["charset"][set].asString()) << set;
    }
  }
  for (const auto& d : root["decoded"]) {
    EXPECT_EQ(urlDecode(d["escaped"].asString()), d["text"].asString());
  }
}

TEST(RTCStringEncode, EmptyInputGivesEmptyNotNil) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Decode(""), std::string());
  EXPECT_EQ(urlEncodeWithCharacterSet("", "=&"), "");
  EXPECT_EQ(urlDecode(""), std::string());
}

TEST(RTCStringEncode, MalformedInputGivesNil) {
  for (const char* bad :
       {"abc", "ab=c", "a===", "====", "@@@@", "QQ==QQ==", "QQ\n==", "/w==", "wyg="}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;  // last two: not UTF-8
  }
  for (const char* bad : {"%", "%4", "abc%2", "%G1", "%%", "%FF", "%C3%28"}) {
    EXPECT_EQ(urlDecode(bad), std::nullopt) << bad;
  }
}

TEST(RTCStringEncode, Base64DecodeWritesTheTextToTheConsole) {
  ConsoleCapture console;
  EXPECT_EQ(base64Decode("aGk="), "hi");
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "ree = hi");
}

TEST(RTCStringEncode, CharacterSetEscapesOnlyItsCharacters) {
  EXPECT_EQ(urlEncodeWithCharacterSet("a=b&c/d e", "=&"), "a%3Db%26c/d e");
  EXPECT_EQ(encodeUrlComponent("a b/c-_.~"), "a%20b%2Fc-_.~");
}

TEST(RTCStringEncode, RandomStringsUseLettersAndDigits) {
  EXPECT_EQ(randomStringWithLength(0), "");
  EXPECT_EQ(randomStringWithLength(-3), "");
  std::set<std::string> seen;
  std::set<char> chars;
  for (int i = 0; i < 200; ++i) {
    std::string s = randomStringWithLength(12);
    ASSERT_EQ(s.size(), 12u);
    for (char c : s) {
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << s;
      chars.insert(c);
    }
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_GT(chars.size(), 55u);  // 2400 draws reach almost all of the 62 characters
}

TEST(RTCStringEncode, NSlogPrintCutsIntoPiecesOf1400) {
  struct Case {
    size_t length;
    std::vector<std::string> prefixes;
    std::vector<size_t> piece_sizes;
  };
  for (const Case& c :
       {Case{1399, {"mrtc msg:"}, {1399}}, Case{1400, {"mrtc msg: (1/1), "}, {1400}},
        Case{1401, {"mrtc msg: (1/2), ", "mrtc msg: (2/2), "}, {1400, 1}},
        Case{2800, {"mrtc msg: (1/2), ", "mrtc msg: (2/2), "}, {1400, 1400}}}) {
    ConsoleCapture console;
    NSlogPrint(std::string(c.length, 'x'));
    ASSERT_EQ(console.lines.size(), c.prefixes.size()) << c.length;
    for (size_t i = 0; i < c.prefixes.size(); ++i) {
      EXPECT_EQ(console.lines[i], c.prefixes[i] + std::string(c.piece_sizes[i], 'x'));
    }
  }
}

TEST(RTCStringEncode, NSlogPrintCountsUtf16UnitsAndKeepsCharactersWhole) {
  ConsoleCapture console;
  std::string text;
  for (int i = 0; i < 700; ++i) text += "\xC3\xBC";  // 700 units in 1400 bytes
  NSlogPrint(text);
  ASSERT_EQ(console.lines.size(), 1u);
  EXPECT_EQ(console.lines[0], "mrtc msg:" + text);

  console.lines.clear();
  std::string emoji;
  for (int i = 0; i < 701; ++i) emoji += "\xF0\x9F\x98\x80";  // 1402 units
  NSlogPrint(emoji);
  ASSERT_EQ(console.lines.size(), 2u);
  std::string first = console.lines[0].substr(std::string("mrtc msg: (1/2), ").size());
  EXPECT_EQ(first.size(), 700u * 4);
  EXPECT_TRUE(RTCIsValidUtf8(console.lines[0]));
  EXPECT_TRUE(RTCIsValidUtf8(console.lines[1]));
}

}  // namespace
