/*
 * Checks four SDK types where they meet the native layer: SDP type names in both directions, a
 * remote description that cannot be parsed, ICE candidates turned native and back, and constraint
 * lookup. Only the description test needs a factory and a peer connection; the others call the
 * types directly.
 */
#include <gtest/gtest.h>

#include <future>

#include "engine/sdk/MCloudRTCIceCandidate.h"
#include "engine/sdk/MCloudRTCMediaConstraints.h"
#include "engine/sdk/MCloudRTCPeerConnectionFactory.h"
#include "engine/sdk/MCloudRTCSessionDescription.h"

namespace {

TEST(MCloudRTCSessionDescription, TypesAndTheirTexts) {
  struct Case {
    MCloudRTCSdpType type;
    const char* text;
  } cases[] = {{MCloudRTCSdpTypeOffer, "offer"},
               {MCloudRTCSdpTypePrAnswer, "pranswer"},
               {MCloudRTCSdpTypeAnswer, "answer"},
               {MCloudRTCSdpTypeRollback, "rollback"}};
  for (const auto& c : cases) {
    EXPECT_EQ(MCloudRTCSessionDescription::stringForType(c.type), c.text);
    EXPECT_EQ(MCloudRTCSessionDescription::typeForString(c.text), c.type);
  }
  // The lookup is case-sensitive: a name outside the four lower-case texts gives an empty result,
  // not a default type.
  EXPECT_FALSE(MCloudRTCSessionDescription::typeForString("Offer"));
}

TEST(MCloudRTCSessionDescription, UnparsableTextFailsTheCompletionWithAnError) {
  auto f = MCloudRTCPeerConnectionFactory::init();
  MCloudRTCConfiguration config;
  config.localAddresses = {"127.0.0.1"};
  auto pc = f->peerConnectionWithConfiguration(config, MCloudRTCMediaConstraints(), {});
  ASSERT_TRUE(pc);
  // The completion captures this local by reference and may set it only once, since a second
  // `set_value` would throw.
  std::promise<std::shared_ptr<MCloudRTCError>> p;
  pc->setRemoteDescription(MCloudRTCSessionDescription::initWithType(MCloudRTCSdpTypeOffer, "v=0\r\nm=audio x\r\n"),
                           [&](std::shared_ptr<MCloudRTCError> e) { p.set_value(e); });
  // Blocks without a timeout, so a completion that never ran would hang the test here.
  auto e = p.get_future().get();
  ASSERT_TRUE(e);
  EXPECT_NE(e->message.find("SDP parse error"), std::string::npos);
  // A failed description leaves no trace: the state has not moved on to a received offer.
  EXPECT_EQ(pc->signalingState(), MCloudRTCSignalingStateStable);
  EXPECT_FALSE(pc->remoteDescription());
}

TEST(MCloudRTCIceCandidate, RemoteAddressStaysOnThePlatformSide) {
  const char* sdp = "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host generation 0";
  auto c = MCloudRTCIceCandidate::initWithSdp(sdp, 0, "0", "127.0.0.1:6000");
  EXPECT_EQ(c->remoteAddr(), "127.0.0.1:6000");
  auto native = c->nativeCandidate();
  ASSERT_TRUE(native);
  EXPECT_EQ(native->sdp_mid(), "0");
  EXPECT_EQ(native->candidate().port, 50000);
  EXPECT_TRUE(native->remote_address().empty());
  auto back = MCloudRTCIceCandidate::initWithNativeCandidate(*native);
  EXPECT_EQ(back->sdp(), sdp);
  // Parsing is put off until `nativeCandidate`; `initWithSdp` still returns an object for garbage.
  EXPECT_FALSE(MCloudRTCIceCandidate::initWithSdp("candidate:garbage", 0, "0")->nativeCandidate());
}

TEST(MCloudRTCMediaConstraints, MandatoryWinsAndOnlyTrueOrFalseAreBooleans) {
  MCloudRTCMediaConstraints c({{"DtlsSrtpKeyAgreement", "false"}}, {{"DtlsSrtpKeyAgreement", "true"}, {"data", "yes"}});
  EXPECT_FALSE(c.boolForKey("DtlsSrtpKeyAgreement", true));
  // "yes" is neither "true" nor "false", so the caller's default comes back, once true and once
  // false.
  EXPECT_TRUE(c.boolForKey("data", true));
  EXPECT_FALSE(c.boolForKey("data", false));
  EXPECT_EQ(c.valueForKey("kcpChannelConv"), std::nullopt);
}

}  // namespace
