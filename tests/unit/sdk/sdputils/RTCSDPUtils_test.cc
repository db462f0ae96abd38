/*
 * Checks how RTCSDPUtils cuts a session description into session lines and sections keyed by mid,
 * and joins them again. An instance holds a description: sdpString rebuilds it,
 * createNewSDPWithPartialSDP lays a partial over it, and getPartialSDPWithTotalSDP compares a full
 * text with it, returns what changed and stores the new text. The order of calls on one instance
 * therefore matters. Helpers for codec order, data channel state and JSON input are tested as
 * well, with fixture files or short texts built from kHead and section.
 */
#include "sdk/util/RTCSDPUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// An unreadable file gives an empty string, not an error.
std::string fixture(const std::string& path) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string section(const std::string& mid, const std::string& kind, const std::string& extra = "") {
  return "m=" + kind + " 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=mid:" + mid + "\r\n" + extra;
}

const char kHead[] = "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";

}  // namespace

TEST(RTCSDPUtils, CutAndRebuildKeepsEveryLineOfRealOffers) {
  for (const char* name : {"sdp/chromium_offer_av_data.sdp", "sdp/chromium_answer_av_data.sdp",
                           "sdp/chromium_offer_simulcast.sdp", "sdputils/janus_subscriber_offer.sdp",
                           "sdputils/janus_subscriber_offer_nobundle.sdp"}) {
    std::string sdp = fixture(name);
    ASSERT_FALSE(sdp.empty()) << name;
    RTCSDPUtils utils(sdp);
    std::string rebuilt = utils.sdpString();
    // Same lines, same count: the BUNDLE line comes back at the end of the session part.
    auto lines = [](const std::string& t) {
      // A multiset also counts repeated lines. getline leaves the \r in place, so a changed line
      // ending shows as a difference.
      std::multiset<std::string> out;
      std::stringstream s(t);
      std::string l;
      while (std::getline(s, l)) out.insert(l);
      return out;
    };
    EXPECT_EQ(lines(rebuilt), lines(sdp)) << name;
    // A rebuilt text is already in its final order, so a second pass has to change nothing.
    EXPECT_EQ(RTCSDPUtils(rebuilt).sdpString(), rebuilt) << name;
  }
}

TEST(RTCSDPUtils, SessionAttributesAfterBundleStayInTheSessionPart) {
  RTCSDPUtils utils(fixture("sdputils/janus_subscriber_offer.sdp"));
  const auto& h = utils.headers();
  // Headers are stored without their line endings.
  EXPECT_NE(std::find(h.begin(), h.end(), "a=ice-lite"), h.end());
  EXPECT_NE(std::find(h.begin(), h.end(), "a=msid-semantic: WMS janus"), h.end());
  EXPECT_EQ(utils.streams().size(), 4u);
  std::string text = utils.sdpString();
  EXPECT_LT(text.find("a=ice-lite"), text.find("m=audio"));
  EXPECT_NE(text.find("a=group:BUNDLE 0 1 2 3\r\n"), std::string::npos);
}

TEST(RTCSDPUtils, WithoutBundleNoGroupIsInventedAndSectionsStayOutOfTheSessionPart) {
  RTCSDPUtils utils(fixture("sdputils/janus_subscriber_offer_nobundle.sdp"));
  EXPECT_FALSE(utils.hasBundle());
  EXPECT_EQ(utils.headers().size(), 6u);
  EXPECT_EQ(utils.streams().size(), 2u);
  EXPECT_EQ(utils.sdpString().find("a=group:BUNDLE"), std::string::npos);
}

TEST(RTCSDPUtils, MidsInIntegerOrder) {
  // Compared as text, 10 would sort before 9; both the group and the sections have to follow the
  // number.
  std::string sdp = std::string(kHead) + "a=group:BUNDLE 10 9\r\n" + section("10", "video") + section("9", "audio");
  RTCSDPUtils utils(sdp);
  std::string text = utils.sdpString();
  EXPECT_NE(text.find("a=group:BUNDLE 9 10\r\n"), std::string::npos);
  EXPECT_LT(text.find("a=mid:9"), text.find("a=mid:10"));
  // Numeric mids come first by value, the others after them by text.
  EXPECT_EQ((RTCSDPUtils::orderedMids({"b", "2", "a", "10", "1"})),
            (std::vector<std::string>{"1", "2", "10", "a", "b"}));
}

TEST(RTCSDPUtils, MergeReplacesOnlyThePartialsSections) {
  std::string full = std::string(kHead) + "a=group:BUNDLE 0 1 2\r\n" + section("0", "audio") + section("1", "video") +
                     section("2", "video", "a=sendonly\r\n");
  RTCSDPUtils utils(full);
  std::string partial = std::string(kHead) + "a=group:BUNDLE 2\r\n" + section("2", "video", "a=inactive\r\n");
  std::string merged = utils.createNewSDPWithPartialSDP(partial);
  // The group stays 0 1 2 although the partial's own names only 2. An exact comparison works
  // because the full text already has its group last in the session part and its mids in rising
  // order.
  EXPECT_EQ(merged, std::string(kHead) + "a=group:BUNDLE 0 1 2\r\n" + section("0", "audio") + section("1", "video") +
                        section("2", "video", "a=inactive\r\n"));
}

TEST(RTCSDPUtils, PartialCarriesChangedSectionsAndKeepsTheNewDescription) {
  RTCSDPUtils utils;
  std::string first = fixture("sdputils/janus_subscriber_offer.sdp");
  // Nothing is stored yet, so all four sections count as new. This call also makes the offer the
  // base for the comparisons below.
  EXPECT_EQ(RTCSDPUtils(utils.getPartialSDPWithTotalSDP(first, true)).streams().size(), 4u);
  // Unchanged: session lines and a bare group, twice.
  for (int i = 0; i < 2; ++i) {
    std::string partial = utils.getPartialSDPWithTotalSDP(first, true);
    EXPECT_NE(partial.find("a=group:BUNDLE\r\n"), std::string::npos);
    EXPECT_EQ(partial.find("m="), std::string::npos);
  }
  // Sections 0 to 3 were stored. The update changes 3 and adds 4, so the partial holds two
  // sections while the stored description grows to five.
  std::string partial = utils.getPartialSDPWithTotalSDP(fixture("sdputils/janus_subscriber_offer_update.sdp"), true);
  RTCSDPUtils cut(partial);
  EXPECT_EQ(cut.streams().size(), 2u);
  EXPECT_TRUE(cut.streams().count("3") && cut.streams().count("4"));
  EXPECT_NE(partial.find("a=group:BUNDLE 3 4\r\n"), std::string::npos);
  EXPECT_EQ(utils.streams().size(), 5u);
}

TEST(RTCSDPUtils, InactiveDataSectionInPartialAndKeptDescription) {
  RTCSDPUtils utils;
  std::string partial = utils.getPartialSDPWithTotalSDP(fixture("sdputils/janus_subscriber_offer.sdp"), false);
  EXPECT_NE(partial.find("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=inactive\r\n"), std::string::npos);
  // Index 0 is the m= line, so the attribute sits directly below it.
  EXPECT_EQ(utils.streams().at("2").at(1), "a=inactive");
  // Applying it twice adds no second line.
  std::string once = RTCSDPUtils::sdpCheckDataChannelAttr(fixture("sdp/chromium_offer_av_data.sdp"), false);
  EXPECT_EQ(RTCSDPUtils::sdpCheckDataChannelAttr(once, false), once);
  EXPECT_EQ(RTCSDPUtils::sdpCheckDataChannelAttr("x", true), "x");
}

TEST(RTCSDPUtils, DescriptionFromDictionary) {
  Json::Value dict;
  dict["type"] = "answer";
  dict["sdp"] = "v=0\r\n";
  auto d = RTCSDPUtils::descriptionFromJSONDictionary(dict);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, "answer");
  EXPECT_FALSE(RTCSDPUtils::descriptionFromJSONDictionary(Json::Value("text")));
  dict["type"] = "nonsense";
  EXPECT_FALSE(RTCSDPUtils::descriptionFromJSONDictionary(dict));
  // A number is refused, not converted to text.
  dict["type"] = 3;
  EXPECT_FALSE(RTCSDPUtils::descriptionFromJSONDictionary(dict));
}

TEST(RTCSDPUtils, PreferredVideoCodecComesFirst) {
  RTCSDPUtils::SessionDescription d{"offer", fixture("sdputils/janus_subscriber_offer.sdp")};
  auto out = RTCSDPUtils::descriptionForDescription(d, "h264");
  EXPECT_NE(out.sdp.find("m=video 9 UDP/TLS/RTP/SAVPF 97 96 98\r\n"), std::string::npos);
  EXPECT_EQ(out.type, "offer");
  // A codec that the offer lacks, a missing video section, or an m= line without payload types, as
  // in bad, leaves the text unchanged.
  EXPECT_EQ(RTCSDPUtils::descriptionForDescription(d, "AV1").sdp, d.sdp);
  RTCSDPUtils::SessionDescription audioOnly{"offer", std::string(kHead) + section("0", "audio")};
  EXPECT_EQ(RTCSDPUtils::descriptionForDescription(audioOnly, "VP8").sdp, audioOnly.sdp);
  RTCSDPUtils::SessionDescription bad{"offer", "m=video 9 X\r\na=rtpmap:96 VP8/90000\r\n"};
  EXPECT_EQ(RTCSDPUtils::descriptionForDescription(bad, "VP8").sdp, bad.sdp);
}

TEST(RTCSDPUtils, HostileTextNeverBreaks) {
  // There are no expectations: the test passes if nothing throws or crashes. One mid has more
  // digits than a 64-bit integer holds, so a plain conversion would overflow.
  for (const char* text : {"", "\r\n", "m=", "a=mid:", "a=mid:\r\nm=audio", "a=group:BUNDLE\r\n\r\n\n\r",
                           "m=video\r\na=mid:99999999999999999999999\r\na=mid:-1\r\n"}) {
    RTCSDPUtils utils(text);
    utils.sdpString();
    utils.createNewSDPWithPartialSDP(text);
    utils.getPartialSDPWithTotalSDP(text, false);
  }
  // Long lines cost time in proportion, never stack.
  std::string longLine = "m=video 9 X 96 " + std::string(1 << 20, '9') + "\r\na=rtpmap:96 VP8/" + std::string(1 << 20, '9');
  RTCSDPUtils::descriptionForDescription({"offer", longLine}, "VP8");
}
