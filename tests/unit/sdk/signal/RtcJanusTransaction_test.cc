#include "sdk/MirelRtcRoom/signal/RtcJanusTransaction.h"

#include <gtest/gtest.h>

#include <set>

namespace {

Json::Value obj(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value v(Json::objectValue);
  for (const auto& [k, m] : members) v[k] = m;
  return v;
}

std::set<std::string> keys(const Json::Value& v) {
  auto names = v.getMemberNames();
  return {names.begin(), names.end()};
}

TEST(RtcJanusTransaction, TidIsTwelveLettersOrDigitsAndFresh) {
  auto a = RtcJanusTransaction::initWithJanus("keepalive");
  auto b = RtcJanusTransaction::initWithJanus("keepalive");
  EXPECT_NE(a->tid(), b->tid());
  for (const auto& t : {a, b}) {
    ASSERT_EQ(t->tid().size(), 12u);
    for (char c : t->tid()) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << t->tid();
  }
}

TEST(RtcJanusTransaction, EnvelopeShapes) {
  auto keepalive = RtcJanusTransaction::initWithJanus("keepalive");
  Json::Value e = keepalive->getSignalMessageDictWithSessionId(77, Json::Value(), Json::Value());
  EXPECT_EQ(keys(e), (std::set<std::string>{"transaction", "session_id", "janus"}));
  EXPECT_EQ(e["session_id"].asInt64(), 77);
  EXPECT_EQ(e["transaction"].asString(), keepalive->tid());

  // A login has no session id even when one is known; a plain request needs one.
  auto setup = RtcJanusTransaction::initWithJanus("setup");
  EXPECT_FALSE(setup->getSignalMessageDictWithSessionId(77, Json::Value(), Json::Value()).isMember("session_id"));
  EXPECT_FALSE(setup->getSignalMessageDictWithSessionId(std::nullopt, Json::Value(), Json::Value()).isNull());
  EXPECT_TRUE(keepalive->getSignalMessageDictWithSessionId(std::nullopt, Json::Value(), Json::Value()).isNull());
  auto join = RtcJanusTransaction::initWithMrtc("mrtc_join");
  Json::Value j = join->getSignalMessageDictWithSessionId(std::nullopt, Json::Value(), obj({{"version", "mrtc_v4"}}));
  EXPECT_EQ(j["mrtc"].asString(), "mrtc_join");
  EXPECT_FALSE(j.isMember("janus"));

  // A plug-in request with an empty body still names its request; info lands at the top level.
  auto leave = RtcJanusTransaction::initWithMessage("leave");
  Json::Value l = leave->getSignalMessageDictWithSessionId(5, Json::Value(), obj({{"handle_id", 9}}));
  EXPECT_EQ(l["janus"].asString(), "message");
  EXPECT_EQ(l["body"], obj({{"request", "leave"}}));
  EXPECT_EQ(l["handle_id"].asInt(), 9);

  // An info key replaces the envelope's own.
  Json::Value r = keepalive->getSignalMessageDictWithSessionId(5, obj({{"a", 1}}), obj({{"janus", "other"}}));
  EXPECT_EQ(r["janus"].asString(), "other");
  EXPECT_EQ(r["body"], obj({{"a", 1}}));
}

TEST(RtcJanusTransaction, InvokeErrorRunsOnceWithDataFields) {
  auto t = RtcJanusTransaction::initWithJanus("setup");
  EXPECT_EQ(t->invokeError(obj({{"data", obj({{"error_code", 502}})}})), 0);  // no block yet
  int calls = 0;
  Json::Value seenCode = "unset", seenText = "unset";
  t->setError([&](const Json::Value& code, const Json::Value& text) {
    ++calls;
    seenCode = code;
    seenText = text;
    return int64_t{448};
  });
  EXPECT_EQ(t->invokeError(Json::Value()), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(t->invokeError(obj({{"janus", "error"}})), 448);
  EXPECT_TRUE(seenCode.isNull());
  EXPECT_TRUE(seenText.isNull());
  EXPECT_EQ(t->invokeError(obj({{"janus", "error"}})), 0);
  EXPECT_EQ(calls, 1);

  auto u = RtcJanusTransaction::initWithMessage("subscribe");
  u->setError([&](const Json::Value& code, const Json::Value& text) {
    seenCode = code;
    seenText = text;
    return int64_t{1};
  });
  u->invokeError(obj({{"data", obj({{"error_code", 455}, {"error", "bad"}})}}));
  EXPECT_EQ(seenCode.asInt(), 455);
  EXPECT_EQ(seenText.asString(), "bad");
}

TEST(RtcJanusTransaction, NoKindGivesNoEnvelope) {
  auto t = RtcJanusTransaction::initWithMessage("");
  EXPECT_TRUE(t->getSignalMessageDictWithSessionId(1, Json::Value(), Json::Value()).isNull());
}

}  // namespace
