#include "cindra_core/source/kcp/skcp_envelope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cindra_core/source/mg/mg_base64.h"

namespace {

std::vector<std::string> TestKeys() {
  std::ifstream f(std::string(MRTC_FIXTURES_DIR) + "/kcp/envelope_keys.txt");
  std::vector<std::string> keys;
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

class SkcpEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(skcp_set_envelope_keys(TestKeys())); }
};

TEST_F(SkcpEnvelopeTest, WriterFormatAndMasking) {
  auto env = skcp_envelope_encode("hello", 5, 3, "AbC123");
  ASSERT_TRUE(env);
  // Key 3 is "k3": a payload longer than the key reuses it cyclically.
  const unsigned char masked[] = {'h' ^ 'k', 'e' ^ '3', 'l' ^ 'k', 'l' ^ '3', 'o' ^ 'k'};
  std::string data = mg_base64_encode(masked, sizeof(masked));
  EXPECT_EQ(*env, "{\"reqId\":\"AbC123\",\"msgType\":\"mrtc_msg\",\"data\":\"" + data +
                      "\",\"encry\":\"xor\",\"eKeyVer\":0,\"eKeyIdx\":3}");
  std::string back;
  EXPECT_EQ(skcp_envelope_decode(env->data(), env->size(), &back), SKCP_ENVELOPE_OK);
  EXPECT_EQ(back, "hello");
}

TEST_F(SkcpEnvelopeTest, SizeLimit) {
  std::string max(kSkcpMaxPayload, 'p');
  auto env = skcp_envelope_encode(max.data(), max.size(), 9, "ABCDEF");
  ASSERT_TRUE(env);
  EXPECT_EQ(env->size(), 8191u);
  std::string over(kSkcpMaxPayload + 1, 'p');
  EXPECT_FALSE(skcp_envelope_encode(over.data(), over.size(), 9, "ABCDEF"));
  EXPECT_FALSE(skcp_envelope_encode("", 0, 0, "ABCDEF"));
  EXPECT_FALSE(skcp_envelope_encode("x", 1, 10, "ABCDEF"));
}

TEST_F(SkcpEnvelopeTest, RoundTripEveryKey) {
  std::string text = R"({"janus":"setup","transaction":"t1"})";
  for (int i = 0; i < kSkcpKeyCount; ++i) {
    auto env = skcp_envelope_encode(text.data(), text.size(), i, "ABCDEF");
    ASSERT_TRUE(env);
    std::string back;
    ASSERT_EQ(skcp_envelope_decode(env->data(), env->size(), &back), SKCP_ENVELOPE_OK);
    EXPECT_EQ(back, text);
  }
}

struct DecodeCase {
  const char* name;
  std::string envelope;
  SkcpEnvelopeStatus status;
  std::string payload;
};

TEST_F(SkcpEnvelopeTest, ReaderTable) {
  // "ab" masked with key 0 ("k0...").
  const unsigned char m[] = {'a' ^ 'k', 'b' ^ '0'};
  std::string d = mg_base64_encode(m, 2);
  const DecodeCase cases[] = {
      {"extra members and blanks", "{ \"x\" : 1 ,\"data\" : \"" + d + "\" , \"eKeyVer\":0,\"eKeyIdx\":0 }",
       SKCP_ENVELOPE_OK, "ab"},
      {"missing version and index read as 0", "{\"data\":\"" + d + "\"}", SKCP_ENVELOPE_OK, "ab"},
      {"empty data is an empty text", "{\"data\":\"\",\"eKeyIdx\":4}", SKCP_ENVELOPE_OK, ""},
      {"trailing text", "{\"data\":\"" + d + "\"} x", SKCP_ENVELOPE_INVALID_JSON, ""},
      {"not json", "data", SKCP_ENVELOPE_INVALID_JSON, ""},
      {"no data", "{\"eKeyIdx\":1}", SKCP_ENVELOPE_NO_DATA, ""},
      {"data not a string", "{\"data\":12}", SKCP_ENVELOPE_NO_DATA, ""},
      {"bad base64", "{\"data\":\"@@@@\"}", SKCP_ENVELOPE_BAD_BASE64, ""},
      {"base64 without padding", "{\"data\":\"YWI\"}", SKCP_ENVELOPE_BAD_BASE64, ""},
      {"index out of range", "{\"data\":\"" + d + "\",\"eKeyIdx\":10}", SKCP_ENVELOPE_BAD_KEY, ""},
      {"negative index", "{\"data\":\"" + d + "\",\"eKeyIdx\":-1}", SKCP_ENVELOPE_BAD_KEY, ""},
      {"unknown version", "{\"data\":\"" + d + "\",\"eKeyVer\":1}", SKCP_ENVELOPE_BAD_KEY, ""},
      {"number text too long", "{\"data\":\"" + d + "\",\"eKeyIdx\":\"0000000001\"}", SKCP_ENVELOPE_BAD_KEY, ""},
      {"index of ten digits", "{\"data\":\"" + d + "\",\"eKeyIdx\":1000000000}", SKCP_ENVELOPE_BAD_KEY, ""},
      {"fractional index", "{\"data\":\"" + d + "\",\"eKeyIdx\":1.5}", SKCP_ENVELOPE_BAD_KEY, ""},
  };
  for (const auto& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(skcp_envelope_decode(c.envelope.data(), c.envelope.size(), &out), c.status) << c.name;
    if (c.status == SKCP_ENVELOPE_OK) {
      EXPECT_EQ(out, c.payload) << c.name;
    }
  }
}

TEST(SkcpEnvelopeKeys, RefusedWithoutValidKeys) {
  skcp_clear_envelope_keys_for_testing();
  EXPECT_FALSE(skcp_envelope_keys_ready());
  EXPECT_FALSE(skcp_envelope_encode("x", 1, 0, "ABCDEF"));
  std::string out;
  EXPECT_EQ(skcp_envelope_decode("{\"data\":\"\"}", 11, &out), SKCP_ENVELOPE_NO_KEYS);
  std::vector<std::string> keys = TestKeys();
  keys[2] = std::string(33, 'x');
  EXPECT_FALSE(skcp_set_envelope_keys(keys));
  keys[2] = "";
  EXPECT_FALSE(skcp_set_envelope_keys(keys));
  keys.pop_back();
  EXPECT_FALSE(skcp_set_envelope_keys(keys));
  EXPECT_FALSE(skcp_envelope_keys_ready());
}

TEST(MgBase64, KnownVectorsAndStrictDecoding) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& [plain, coded] : vectors) {
    EXPECT_EQ(mg_base64_encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()), coded);
    auto d = mg_base64_decode(coded.data(), coded.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, plain);
  }
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zh==", "Zm9v\n", "=Zm9"}) {
    EXPECT_FALSE(mg_base64_decode(bad, std::strlen(bad))) << bad;
  }
}

}  // namespace
