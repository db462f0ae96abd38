#include "sdk/util/RTCCollectionUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCUtilities.h"

namespace {

TEST(RTCCollectionUtilities, ObjectForKeySafelyAnswersOnlyPresentNonEmptyStringKeys) {
  Json::Value d(Json::objectValue);
  d[""] = 1;
  d["5"] = 2;
  d["room"] = "r";
  EXPECT_EQ(objectForKeySafely(d, "room"), Json::Value("r"));
  EXPECT_TRUE(objectForKeySafely(d, "").isNull());
  EXPECT_TRUE(objectForKeySafely(d, Json::Value(5)).isNull());
  EXPECT_TRUE(objectForKeySafely(d, Json::Value()).isNull());
  EXPECT_TRUE(objectForKeySafely(d, static_cast<const char*>(nullptr)).isNull());
  EXPECT_TRUE(objectForKeySafely(d, "absent").isNull());
  EXPECT_TRUE(objectForKeySafely(Json::Value("text"), "room").isNull());
  EXPECT_TRUE(objectForKeySafely(Json::Value(Json::arrayValue), "room").isNull());
}

TEST(RTCCollectionUtilities, WritesIgnoreNilAndWrongTypes) {
  Json::Value d;
  setObjectSafely(d, Json::Value(), "k");
  EXPECT_TRUE(d.isNull());
  setObjectSafely(d, 3, "k");
  EXPECT_EQ(d["k"], 3);
  Json::Value text("x");
  setObjectSafely(text, 3, "k");  // not a dictionary: untouched, no throw
  EXPECT_EQ(text, Json::Value("x"));
  removeObjectForKeySafely(d, "");
  EXPECT_TRUE(d.isMember("k"));
  removeObjectForKeySafely(d, "k");
  EXPECT_FALSE(d.isMember("k"));
  EXPECT_TRUE(dictionaryWithObjectSafely(Json::Value(), "k").isNull());
  EXPECT_EQ(dictionaryWithObjectSafely("v", "k")["k"], "v");

  Json::Value a;
  addObjectSafely(a, Json::Value());
  EXPECT_TRUE(a.isNull());
  addObjectSafely(a, 1);
  addObjectSafely(text, 1);
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(objectAtIndexSafely(a, 0), 1);
  EXPECT_TRUE(objectAtIndexSafely(a, 1).isNull());  // index equal to the count
  EXPECT_TRUE(objectAtIndexSafely(text, 0).isNull());
  std::vector<int> v{4, 5};
  EXPECT_EQ(objectAtIndexSafely(v, 1), 5);
  EXPECT_EQ(objectAtIndexSafely(v, 2), std::nullopt);
}

TEST(RTCCollectionUtilities, FindObjectWithPredicateReturnsTheFirstMatch) {
  Json::Value feeds(Json::arrayValue);
  for (int id : {3, 7, 7}) {
    Json::Value f;
    f["id"] = id;
    f["n"] = static_cast<int>(feeds.size());
    feeds.append(f);
  }
  auto found = findObjectWithPredicate(feeds, [](const Json::Value& f) { return f["id"] == 7; });
  EXPECT_EQ(found["n"], 1);
  EXPECT_TRUE(findObjectWithPredicate(feeds, [](const Json::Value& f) { return false; }).isNull());
  EXPECT_TRUE(findObjectWithPredicate(Json::Value(Json::arrayValue), [](const Json::Value&) {
                return true;
              }).isNull());
  std::vector<std::string> names{"a", "bb", "cc"};
  EXPECT_EQ(findObjectWithPredicate(names, [](const std::string& s) { return s.size() == 2; }),
            "bb");
}

class RTCUtilitiesJsonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MCloudRTCSetLogSink([this](MCloudRTCLoggingSeverity s, const std::string& l) {
      if (s == MCloudRTCLoggingSeverityError) errors_.push_back(l);
    });
  }
  void TearDown() override { MCloudRTCSetLogSink(nullptr); }
  std::vector<std::string> errors_;
};

TEST_F(RTCUtilitiesJsonTest, ParsesObjectsAndArraysAndLogsErrors) {
  EXPECT_TRUE(dictionaryWithJSONString("[1,2]").isArray());
  EXPECT_EQ(dictionaryWithJSONString("{\"a\":{\"b\":[true]}}")["a"]["b"][0], true);
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(dictionaryWithJSONString(std::optional<std::string>()).isNull());
  EXPECT_TRUE(errors_.empty());  // nil is not an error
  for (const char* bad : {"{", "", "42", "\"text\"", "{\"a\":1,}", "[1] x", "{'a':1}"}) {
    EXPECT_TRUE(dictionaryWithJSONString(bad).isNull()) << bad;
  }
  EXPECT_TRUE(dictionaryWithJSONString(std::string(5000, '[')).isNull());  // past the depth limit
  ASSERT_EQ(errors_.size(), 8u);
  EXPECT_EQ(errors_[0].rfind("(RTCUtilities.cc:", 0), 0u) << errors_[0];
  EXPECT_NE(errors_[0].find(" dictionaryWithJSONString): Error parsing JSON: "), std::string::npos)
      << errors_[0];
  std::string bytes = "{\"k\":\"v\"}";
  EXPECT_EQ(dictionaryWithJSONData(std::vector<uint8_t>(bytes.begin(), bytes.end()))["k"], "v");
  EXPECT_TRUE(dictionaryWithJSONData({}).isNull());
}

TEST_F(RTCUtilitiesJsonTest, JsonStrIsCompactSortedAndRoundTrips) {
  Json::Value v;
  v["z"] = 1;
  v["a"]["k"] = "Grüße";
  v["m"].append(Json::Value());
  v["m"].append(1.5);
  std::string text = jsonStr(v);
  EXPECT_EQ(text, "{\"a\":{\"k\":\"Grüße\"},\"m\":[null,1.5],\"z\":1}");
  EXPECT_EQ(dictionaryWithJSONString(text), v);
}

}  // namespace
