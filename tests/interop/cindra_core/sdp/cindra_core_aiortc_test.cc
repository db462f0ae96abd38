/*
 * Checks against aiortc, a WebRTC stack in Python, that the SDP CindraCore synthesises is accepted
 * for publishing and for subscribing. Each test starts its own helper process, has it create a
 * local SDP, parses that into a CindraCore, and sends the SDP built from it back to the helper. A
 * request carries just an operation and at most one SDP, so the helper has to remember its
 * connection between calls and the order of calls matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "cindra_core/source/core/cindra_core.h"
#include "cindra_core/source/sdp/srs_sdp.h"
#include "interop/cindra_core/sdp/line_peer_process.h"

namespace {

const char kFingerprint[] =
    "5A:0B:8E:73:21:44:C9:1D:6F:E2:30:77:AB:19:D4:62:08:FE:35:C1:90:4B:7D:EE:12:A6:58:3F:C4:99:01:7B";

class AiortcPeer {
 public:
  AiortcPeer() : proc_({"/usr/bin/python3", MRTC_SOURCE_DIR "/tests/interop/cindra_core/sdp/aiortc_peer.py"}) {
    // The helper speaks first, with an unrequested ready line. It must be consumed here, or each
    // later Call() would get the reply to the one before it.
    auto ready = proc_.Read();
    ready_ = ready && (*ready)["ok"].asBool();
  }
  bool ready() const { return ready_; }
  // Failures come back as text beginning "ERROR: ", so the tests' check for a leading "v=0" fails
  // and prints the reason.
  std::string Call(const std::string& op, const std::string& sdp = "") {
    Json::Value req(Json::objectValue);
    req["op"] = op;
    if (!sdp.empty()) req["sdp"] = sdp;
    auto reply = proc_.Call(req);
    if (!reply) return "ERROR: helper gone";
    if (!(*reply)["ok"].asBool()) return "ERROR: " + (*reply)["error"].asString();
    return (*reply)["value"].asString();
  }

 private:
  LinePeerProcess proc_;
  bool ready_ = false;
};

TEST(CindraCoreAiortc, PublisherAnswerIsAccepted) {
  AiortcPeer peer;
  ASSERT_TRUE(peer.ready());
  std::string offer = peer.Call("publisher_offer");
  ASSERT_EQ(offer.rfind("v=0", 0), 0u) << offer;
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parsePublisherOfferSdp(offer, "h264", "opus"));
  SyntheSdpParams server("127.0.0.1", 40000, "srvU", "server-password-0123456789", "passive", kFingerprint);
  auto answer = core.mockPublisherAnswerSdp(server, true, true, false);
  ASSERT_TRUE(answer);
  // Both sections must have negotiated two-way media: mid 0 and mid 1, each sendrecv, with
  // signalling back in the stable state.
  EXPECT_EQ(peer.Call("set_answer", *answer), "stable 0:sendrecv,1:sendrecv") << *answer;
}

TEST(CindraCoreAiortc, SubscriberOfferIsAcceptedAndAnswered) {
  AiortcPeer peer;
  ASSERT_TRUE(peer.ready());
  std::string local = peer.Call("subscriber_offer");
  ASSERT_EQ(local.rfind("v=0", 0), 0u) << local;
  CindraCore core("dtls", false);
  ASSERT_TRUE(core.parseSubscriberAnswerSdp(local, "h264", "opus"));
  SyntheSdpParams server("127.0.0.1", 40000, "srvU", "server-password-0123456789", "actpass", kFingerprint);
  auto offer = core.mockSubscriberAnswerSdp(server, {1001, 1002}, {2001, 2002}, {}, true, true, false, 2);
  ASSERT_TRUE(offer);
  std::string answer = peer.Call("answer_offer", *offer);
  ASSERT_EQ(answer.rfind("v=0", 0), 0u) << answer << "\n" << *offer;
  SrsSdp parsed;
  ASSERT_EQ(parsed.parse(answer), 0);
  ASSERT_EQ(parsed.media_descs.size(), 5u);
  for (size_t i = 0; i < parsed.media_descs.size(); ++i) {
    EXPECT_EQ(parsed.media_descs[i].mid, std::to_string(i));
    // Port 0 is how an SDP answer rejects a media section.
    EXPECT_NE(parsed.media_descs[i].port, 0) << "section " << i << " rejected";
  }
  EXPECT_EQ(parsed.media_descs[1].find_payloads_by_name("h264").size(), 1u);
}

}  // namespace
