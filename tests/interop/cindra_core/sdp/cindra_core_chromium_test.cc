/*
 * Checks the SDP that CindraCore synthesises against a real Chromium, once per entry in kVariants.
 * The browser creates a local offer, CindraCore parses it and builds the counterpart, and a second
 * script applies that counterpart to the same RTCPeerConnection. The connection lives on the
 * page's window object between the two scripts, so both must run in the same ChromiumPage and in
 * that order. Script errors return as "ERROR: " strings, which the checks on the expected text
 * turn into readable test failures.
 */
#include <gtest/gtest.h>

#include <string>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/sdp/srs_sdp.h"
#include "interop/cindra_core/sdp/line_peer_process.h"

namespace {

const char kFingerprint[] =
    "5A:0B:8E:73:21:44:C9:1D:6F:E2:30:77:AB:19:D4:62:08:FE:35:C1:90:4B:7D:EE:12:A6:58:3F:C4:99:01:7B";

// A headless Chromium page; Eval() runs an async JavaScript expression in it.
class ChromiumPage {
 public:
  // The helper is started through env, which sets CHROMIUM_FIELD_TRIALS and then runs Python in
  // its own place, so the variable reaches the helper without changing this process's environment.
  ChromiumPage(const std::string& field_trials = "")
      : proc_({"/usr/bin/env", "CHROMIUM_FIELD_TRIALS=" + field_trials, "/usr/bin/python3",
               MRTC_SOURCE_DIR "/tests/interop/cindra_core/sdp/chromium_peer.py"}) {
    // Takes the ready line that the helper sends unasked, so that replies stay paired with
    // requests from the first Eval() on.
    auto ready = proc_.Read();
    ready_ = ready && (*ready)["ok"].asBool();
  }
  bool ready() const { return ready_; }

  // The value, or "ERROR: ..." when the page threw.
  std::string Eval(const std::string& js) {
    // The request is a bare JSON string holding the script, not an object; JSON escaping keeps a
    // script of several lines on one line.
    auto reply = proc_.Call(Json::Value(js));
    if (!reply) return "ERROR: helper gone";
    if (!(*reply)["ok"].asBool()) return "ERROR: " + (*reply)["error"].asString();
    return (*reply)["value"].asString();
  }

  // Turns text into a JSON string literal, quotes included, which also serves as a JavaScript
  // literal. The line breaks of an SDP become \r\n escapes, so it can be pasted into a script.
  static std::string Quote(const std::string& s) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, Json::Value(s));
  }

 private:
  LinePeerProcess proc_;
  bool ready_ = false;
};

// Keeps the connection in window.pub because the answer is applied by a later script.
// setLocalDescription() has to run here: without a local offer in place the browser would refuse
// an answer.
const char kPublisherOffer[] = R"((async () => {
  const s = await navigator.mediaDevices.getUserMedia({audio: true, video: true});
  window.pub = new RTCPeerConnection();
  s.getTracks().forEach(t => pub.addTrack(t, s));
  pub.createDataChannel("MRTC_CLIENT_SIGNAL");
  await pub.setLocalDescription();
  return pub.localDescription.sdp;
})())";

// Creates an offer without applying it, so the connection stays in the stable state and can later
// take our SDP as a remote offer. The offer merely tells CindraCore what the browser supports.
const char kSubscriberOffer[] = R"((async () => {
  window.sub = new RTCPeerConnection();
  sub.addTransceiver("audio", {direction: "recvonly"});
  sub.addTransceiver("video", {direction: "recvonly"});
  sub.createDataChannel("MRTC_CLIENT_SIGNAL");
  return (await sub.createOffer()).sdp;
})())";

// One browser and CindraCore setup with its expected result: field_trials goes to the browser,
// flexfec and high_profile to CindraCore, offer_640c1f alters the offer we parse, and answer_level
// is the H.264 profile-level-id the publisher answer must carry.
struct Variant {
  const char* name;
  const char* field_trials;
  bool flexfec;
  bool high_profile;
  bool offer_640c1f;
  const char* answer_level;
};

class CindraCoreChromiumTest : public ::testing::TestWithParam<Variant> {};

// Chromium takes the synthesised publisher answer against its own offer.
TEST_P(CindraCoreChromiumTest, PublisherAnswerIsAccepted) {
  const Variant& v = GetParam();
  ChromiumPage page(v.field_trials);
  ASSERT_TRUE(page.ready());
  std::string offer = page.Eval(kPublisherOffer);
  ASSERT_EQ(offer.rfind("v=0", 0), 0u) << offer;

  CindraCore core("dtls", v.high_profile);
  // A local engine that also offers constrained high (640c1f), as ours may.
  std::string summarised = offer;
  // Edits just the copy given to CindraCore; the browser keeps the offer it made. The 23 is the
  // length of "profile-level-id=42001f", 17 characters for the key with its equals sign and 6 for
  // the value. If the browser did not offer that profile, find() returns npos and replace()
  // throws.
  if (v.offer_640c1f) {
    summarised.replace(summarised.find("profile-level-id=42001f"), 23, "profile-level-id=640c1f");
  }
  ASSERT_TRUE(core.parsePublisherOfferSdp(summarised, "h264", "opus"));
  SyntheSdpParams server("127.0.0.1", 40000, "srvU", "server-password-0123456789", "passive", kFingerprint);
  auto answer = core.mockPublisherAnswerSdp(server, true, true, v.flexfec);
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find(std::string("profile-level-id=") + v.answer_level + ";"), std::string::npos);
  // Applies the answer and returns one line to compare: the signalling state, then
  // mid:direction:codecs for each transceiver. The codecs come from the sender's parameters, so
  // they show what the browser would really send.
  std::string result = page.Eval("(async () => { await pub.setRemoteDescription({type: 'answer', sdp: " +
                                 ChromiumPage::Quote(*answer) +
                                 "}); return pub.signalingState + ' ' + "
                                 "pub.getTransceivers().map(t => t.mid + ':' + t.currentDirection + ':' + "
                                 "t.sender.getParameters().codecs.map(c => c.mimeType + '/' + c.payloadType)"
                                 ".join('+')).join(','); })()");
  // FlexFEC must show up among the negotiated codecs exactly when the variant turns it on.
  const std::string video_codecs = v.flexfec ? "video/H264/96+video/flexfec-03/35" : "video/H264/96";
  EXPECT_EQ(result, "stable 0:sendrecv:audio/opus/111,1:sendrecv:" + video_codecs) << *answer;
}

// Chromium takes the synthesised subscriber offer against its receive-only transceivers and answers it.
TEST_P(CindraCoreChromiumTest, SubscriberOfferIsAcceptedAndAnswered) {
  const Variant& v = GetParam();
  ChromiumPage page(v.field_trials);
  ASSERT_TRUE(page.ready());
  std::string local = page.Eval(kSubscriberOffer);
  ASSERT_EQ(local.rfind("v=0", 0), 0u) << local;

  CindraCore core("dtls", v.high_profile);
  ASSERT_TRUE(core.parseSubscriberAnswerSdp(local, "h264", "opus"));
  SyntheSdpParams server("127.0.0.1", 40000, "srvU", "server-password-0123456789", "actpass", kFingerprint);
  auto offer = core.mockSubscriberAnswerSdp(server, {1001, 1002}, {2001, 2002}, {3001, 3002}, true, true,
                                            v.flexfec, 2);
  ASSERT_TRUE(offer);
  // The browser takes our SDP as the offer and also applies its own answer, so the SDP returned is
  // one that both steps accepted.
  std::string answer = page.Eval("(async () => { await sub.setRemoteDescription({type: 'offer', sdp: " +
                                 ChromiumPage::Quote(*offer) +
                                 "}); const a = await sub.createAnswer(); await sub.setLocalDescription(a); "
                                 "return a.sdp; })()");
  ASSERT_EQ(answer.rfind("v=0", 0), 0u) << answer << "\n" << *offer;

  SrsSdp parsed;
  ASSERT_EQ(parsed.parse(answer), 0);
  ASSERT_EQ(parsed.media_descs.size(), 5u);
  // The expected order of the sections: audio, video and the data channel first, then a second
  // audio and video pair. Their mids must count from 0 to 4 in the same order.
  const char* types[] = {"audio", "video", "application", "audio", "video"};
  for (size_t i = 0; i < 5; ++i) {
    const SrsMediaDesc& d = parsed.media_descs[i];
    EXPECT_EQ(d.type, types[i]);
    EXPECT_EQ(d.mid, std::to_string(i));
    EXPECT_NE(d.port, 0) << "section " << i << " rejected";
    // Our offer says actpass, which leaves the DTLS role to the answerer; the browser has to pick
    // active and so start the handshake.
    EXPECT_EQ(d.session_info.setup, "active");
  }
  EXPECT_EQ(parsed.media_descs[1].find_payloads_by_name("h264").size(), 1u);
  EXPECT_EQ(parsed.media_descs[0].find_payloads_by_name("opus").size(), 1u);
}

// The last two rows rewrite the offer in the same way yet expect different levels: 640c1f with
// high_profile off and 42001f with it on.
const Variant kVariants[] = {
    {"Plain", "", false, false, false, "42001f"},
    {"ConstrainedHigh", "", false, false, true, "640c1f"},
    {"FlexfecHighProfile", "WebRTC-FlexFEC-03-Advertised/Enabled/WebRTC-FlexFEC-03/Enabled/", true, true, true,
     "42001f"},
};

// Uses each variant's name as the test suffix; GoogleTest needs these to be unique and free of
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Chromium, CindraCoreChromiumTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
