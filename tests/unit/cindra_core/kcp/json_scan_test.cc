/*
 * The JSON validator is compared with the verdicts of a Python script over a corpus of texts, and
 * the path lookup with a table of expected results. Both functions take text by pointer and length
 * and report through result codes. The lookup also hands back the value as a pointer and length,
 * plus its kind, which count only when the result is OK.
 */
#include "cindra_core/source/kcp/json_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Two digits make one byte, and an odd last digit is ignored. Hex lets a text with line breaks or
// zero bytes travel on a single line of the script's output.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Python's json module (strict, with the two documented extra refusals) is the oracle.
TEST(JsonScanValidate, AgreesWithPythonOnCorpus) {
  std::string cmd = std::string("/usr/bin/python3 ") + MRTC_SOURCE_DIR +
                    "/tests/unit/cindra_core/kcp/json_oracle.py " + MRTC_FIXTURES_DIR + "/json_scan/corpus.txt";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  char line[8192];
  int cases = 0;
  while (fgets(line, sizeof(line), p)) {
    std::istringstream in(line);
    int expected;
    std::string hex;
    in >> expected >> hex;
    std::string text = FromHex(hex);
    int got = json_validate(text.data(), text.size());
    // The validator has its own code for empty text, which is folded into INVALID to match the
    // script's verdict. An empty text also leaves the hex field blank, and it then decodes to
    // nothing.
    if (text.empty()) got = got == JSON_SCAN_EMPTY ? JSON_SCAN_INVALID : got;
    EXPECT_EQ(got, expected) << "text: [" << text << "]";
    ++cases;
  }
  // A nonzero exit means the script failed, even if the lines it printed before that all agreed.
  EXPECT_EQ(pclose(p), 0);
  // Keeps the test from passing when the script prints little or nothing.
  EXPECT_GT(cases, 60);
}

TEST(JsonScanValidate, ArgumentErrors) {
  // A null pointer is reported as missing whatever the length, while a real pointer with length 0
  // counts as empty.
  EXPECT_EQ(json_validate(nullptr, 3), JSON_SCAN_MISSING);
  EXPECT_EQ(json_validate("", 0), JSON_SCAN_EMPTY);
  // Reads only the given length: the closing bracket past it does not count.
  EXPECT_EQ(json_validate("[1]", 2), JSON_SCAN_INVALID);
}

struct FindCase {
  const char* json;
  const char* path;
  int result;
  const char* value;
  int kind;
};

TEST(JsonScanFind, Table) {
  // Names and [n] steps are joined by dots and indexes start at 0, so dns.[1].ip is the second
  // entry's ip. Names match after their escapes are decoded, yet a string value comes back raw,
  // without its quotes. A malformed path gives EMPTY and a well-formed one without a match gives
  // NOT_FOUND. The index 2147483640 is refused as a path, whereas 214748364 is merely not found.
  const FindCase cases[] = {
      {R"({"x":{"data":"a"},"data":"b"})", "data", JSON_SCAN_OK, "b", JSON_KIND_STRING},
      {R"({"x":{"data":"a"},"data":"b"})", "x.data", JSON_SCAN_OK, "a", JSON_KIND_STRING},
      {R"({"dns":[{"host":"h1","ip":"1.2.3.4"},{"host":"h2","ip":"5.6.7.8"}]})", "dns.[1].ip", JSON_SCAN_OK,
       "5.6.7.8", JSON_KIND_STRING},
      {R"({"dns":[{"host":"h1"}]})", "dns.[1]", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"({"dns":[]})", "dns.[0]", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"({"a":"q\"uote"})", "a", JSON_SCAN_OK, R"(q\"uote)", JSON_KIND_STRING},
      {R"({"a\u0062":1,"ab":2})", "ab", JSON_SCAN_OK, "2", JSON_KIND_NUMBER},
      {R"( { "n" : -1.5e3 , "t":true,"f":false,"z":null,"o":{"k":[1]},"l":[1,[2]]})", "n", JSON_SCAN_OK, "-1.5e3",
       JSON_KIND_NUMBER},
      {R"({"t":true})", "t", JSON_SCAN_OK, "true", JSON_KIND_TRUE},
      {R"({"f":false})", "f", JSON_SCAN_OK, "false", JSON_KIND_FALSE},
      {R"({"z":null})", "z", JSON_SCAN_OK, "null", JSON_KIND_NULL},
      {R"({"o":{"k":[1]}})", "o", JSON_SCAN_OK, R"({"k":[1]})", JSON_KIND_OBJECT},
      {R"({"l":[1,[2]]})", "l", JSON_SCAN_OK, "[1,[2]]", JSON_KIND_ARRAY},
      {R"({"a":1})", "b", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"([1,2])", "a", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"({"a":1})", "[0]", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"({"a":[1]})", "a.[2147483640]", JSON_SCAN_EMPTY, nullptr, 0},
      {R"({"a":[1]})", "a.[214748364]", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"({"a":[1]})", "a.[x]", JSON_SCAN_EMPTY, nullptr, 0},
      {R"({"a":[1]})", "a..b", JSON_SCAN_EMPTY, nullptr, 0},
      {R"({"a":[1]})", "a.[]", JSON_SCAN_EMPTY, nullptr, 0},
      {R"({"a":)", "a", JSON_SCAN_NOT_FOUND, nullptr, 0},
      {R"({"a":"unterminated)", "a", JSON_SCAN_NOT_FOUND, nullptr, 0},
  };
  for (const auto& c : cases) {
    const char* v = nullptr;
    size_t n = 0;
    int kind = 0;
    int r = json_find(c.json, std::strlen(c.json), c.path, std::strlen(c.path), &v, &n, &kind);
    EXPECT_EQ(r, c.result) << c.json << " / " << c.path;
    // Value and kind are compared only on success, as the failing rows have no expected value.
    if (r == JSON_SCAN_OK && c.value) {
      EXPECT_EQ(std::string(v, n), c.value) << c.json << " / " << c.path;
      EXPECT_EQ(kind, c.kind) << c.json << " / " << c.path;
    }
  }
  const char* v;
  size_t n;
  int kind;
  EXPECT_EQ(json_find("{}", 2, nullptr, 1, &v, &n, &kind), JSON_SCAN_MISSING);
  // The length decides, not the pointer: "{}" with length 0 is empty text.
  EXPECT_EQ(json_find("{}", 0, "a", 1, &v, &n, &kind), JSON_SCAN_EMPTY);
  EXPECT_EQ(json_find("{}", 2, "", 0, &v, &n, &kind), JSON_SCAN_EMPTY);
}

}  // namespace
