/*
 * Puts SDP text that RTCSDPUtils has rebuilt, cut, merged or reordered in front of a real browser
 * and takes the browser's acceptance as the check. A Python helper process evaluates JavaScript in
 * a headless Chromium page, and peer connections are kept as window properties, so one made by an
 * earlier call can be used again later in the same test. One test starts from fixture offers, the
 * other from an offer and an answer that Chromium makes itself. Each test starts its own page and
 * must see ready() before it evaluates anything.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "interop/cindra_core/sdp/line_peer_process.h"
#include "sdk/MirelRtcRoom/model/RtcRemoteSdpAdjust.h"
#include "sdk/util/RTCSDPUtils.h"

namespace {

// A file that can't be opened gives an empty string rather than a failure, so a wrong name shows
// up only in a later assertion.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MRTC_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A headless Chromium page; Eval() runs an async expression and gives its value or "ERROR: ...".
class ChromiumPage {
 public:
  ChromiumPage()
      : proc_({"/usr/bin/python3", MRTC_SOURCE_DIR "/tests/interop/cindra_core/sdp/chromium_peer.py"}) {
    // The helper's first message is a status one and is consumed before any Eval(). No message, or
    // one without ok set, leaves ready_ false.
    auto ready = proc_.Read();
    ready_ = ready && (*ready)["ok"].asBool();
  }
  bool ready() const { return ready_; }
  std::string Eval(const std::string& js) {
    auto reply = proc_.Call(Json::Value(js));
    if (!reply) return "ERROR: helper gone";
    if (!(*reply)["ok"].asBool()) return "ERROR: " + (*reply)["error"].asString();
    const Json::Value& v = (*reply)["value"];
    // Values other than strings come back as styled JSON, which ends in a newline. The scripts
    // below return strings, so their results can be compared exactly.
    return v.isString() ? v.asString() : v.toStyledString();
  }
  // A JSON string literal is also a JavaScript one, so the CRLF line ends and quotes of an SDP are
  // escaped and can't break the script it is pasted into.
  static std::string Quote(const std::string& s) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, Json::Value(s));
  }
  // A fresh receiving peer takes the offer and answers it; "ok" or the error.
  std::string AcceptOffer(const std::string& name, const std::string& sdp) {
    // The name serves both as a window property and as a bare identifier, so it must be a valid
    // JavaScript name. Using one again replaces the earlier peer.
    return Eval("(async () => { window." + name + " = new RTCPeerConnection(); await " + name +
                ".setRemoteDescription({type: 'offer', sdp: " + Quote(sdp) + "}); await " + name +
                ".setLocalDescription(await " + name + ".createAnswer()); return 'ok'; })()");
  }

 private:
  LinePeerProcess proc_;
  bool ready_ = false;
};

}  // namespace

// The server's subscriber offers as the section tools rebuild, merge and cut them.
TEST(RTCSDPUtilsChromium, JanusStyleOffersRebuiltMergedAndPartialAreAccepted) {
  ChromiumPage page;
  ASSERT_TRUE(page.ready());
  const std::string base = fixture("sdputils/janus_subscriber_offer.sdp");
  const std::string update = fixture("sdputils/janus_subscriber_offer_update.sdp");

  RTCSDPUtils kept(base);
  EXPECT_EQ(page.AcceptOffer("a", kept.sdpString()), "ok") << kept.sdpString();
  EXPECT_EQ(page.AcceptOffer("b", RTCSDPUtils(fixture("sdputils/janus_subscriber_offer_nobundle.sdp")).sdpString()),
            "ok");

  // The update cut to its changed sections, and merged back into the kept offer.
  RTCSDPUtils tracker;
  // The first call matters only for the state it leaves: the tracker then holds base to compare
  // the update with. Its result is dropped.
  tracker.getPartialSDPWithTotalSDP(base, true);
  std::string partial = tracker.getPartialSDPWithTotalSDP(update, true);
  ASSERT_EQ(RTCSDPUtils(partial).streams().size(), 2u);
  EXPECT_EQ(page.AcceptOffer("c", partial), "ok") << partial;
  std::string merged = kept.createNewSDPWithPartialSDP(partial);
  // The expected text is the rebuilt update, not the raw fixture, so changes that rebuilding
  // itself makes don't count as merge errors.
  EXPECT_EQ(merged, RTCSDPUtils(update).sdpString());
  // Peer a has already answered the base offer, so this is a renegotiation, in which sections must
  // keep their earlier order. Data sections have no transceiver and don't appear in the list.
  std::string reoffer = page.Eval("(async () => { await a.setRemoteDescription({type: 'offer', sdp: " +
                                  ChromiumPage::Quote(merged) +
                                  "}); await a.setLocalDescription(await a.createAnswer()); "
                                  "return a.getTransceivers().map(t => t.mid + ':' + t.currentDirection).join(','); })()");
  EXPECT_EQ(reoffer, "0:recvonly,1:recvonly,3:inactive,4:recvonly") << merged;

  // Data marked inactive is still a valid offer.
  EXPECT_EQ(page.AcceptOffer("d", RTCSDPUtils::sdpCheckDataChannelAttr(kept.sdpString(), false)), "ok");
}

// Chromium's own offer and answer through the tools, the codec preference and the remote-SDP adjustment.
TEST(RTCSDPUtilsChromium, ChromiumOfferAndAnswerRebuiltAndAdjustedAreAccepted) {
  ChromiumPage page;
  ASSERT_TRUE(page.ready());
  std::string offer = page.Eval(R"((async () => {
    const s = await navigator.mediaDevices.getUserMedia({audio: true, video: true});
    window.pub = new RTCPeerConnection();
    s.getTracks().forEach(t => pub.addTrack(t, s));
    pub.createDataChannel("MRTC_CLIENT_SIGNAL");
    await pub.setLocalDescription();
    return pub.localDescription.sdp;
  })())");
  // With position 0, rfind can match only at the start, so this is a prefix test. It also catches
  // the "ERROR: ..." text of a failed script.
  ASSERT_EQ(offer.rfind("v=0", 0), 0u) << offer;

  RTCSDPUtils cut(offer);
  ASSERT_EQ(cut.streams().size(), 3u);
  // pub has already set its unmodified offer locally and only the peer sees this reordered one,
  // yet the peer's answer must still fit pub at the end.
  auto preferred = RTCSDPUtils::descriptionForDescription({"offer", cut.sdpString()}, "H264");
  std::string answer = page.Eval("(async () => { window.peer = new RTCPeerConnection(); "
                                 "await peer.setRemoteDescription({type: 'offer', sdp: " +
                                 ChromiumPage::Quote(preferred.sdp) +
                                 "}); await peer.setLocalDescription(await peer.createAnswer()); "
                                 "return peer.localDescription.sdp; })()");
  ASSERT_EQ(answer.rfind("v=0", 0), 0u) << answer;
  // H.264 leads the answer's video line, as the preferred offer asked.
  size_t video = answer.find("m=video");
  // For example, "m=video 9 UDP/TLS/RTP/SAVPF 103 104" leaves "103 104" after the six characters
  // of "SAVPF ", then "103", whose rtpmap line must name H264.
  std::string videoLine = answer.substr(video, answer.find("\r\n", video) - video);
  std::string first = videoLine.substr(videoLine.find("SAVPF ") + 6);
  first = first.substr(0, first.find(' '));
  EXPECT_NE(answer.find("a=rtpmap:" + first + " H264/90000"), std::string::npos) << videoLine;

  Json::Value jsep;
  jsep["type"] = "answer";
  jsep["sdp"] = RTCSDPUtils(answer).sdpString();
  RtcRemoteSdpAdjustOptions options;
  options.isEnableHighProfile = true;
  options.audioBitrate = 32;
  options.audioChannelTransport = 1;
  options.audioBitrateMode = 0;
  std::string adjusted = RtcRemoteSdpAdjustProcessRemoteJsep(jsep, options)["sdp"].asString();
  // The bitrate of 32 is expected as 32000. The three parameters are searched as one string, so
  // their order and adjacency matter too.
  EXPECT_NE(adjusted.find("maxaveragebitrate=32000;stereo=1;cbr=1"), std::string::npos) << adjusted;
  // pub has been waiting with its local offer since the first script; "stable" means the adjusted
  // answer completed that exchange. A refusal puts Chromium's error text in state instead.
  std::string state = page.Eval("(async () => { await pub.setRemoteDescription({type: 'answer', sdp: " +
                                ChromiumPage::Quote(adjusted) + "}); return pub.signalingState; })()");
  EXPECT_EQ(state, "stable") << adjusted;
}
