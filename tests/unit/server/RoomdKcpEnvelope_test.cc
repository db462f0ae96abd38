// roomd's KCP envelope against the client's own encoder and decoder.

#include <gtest/gtest.h>

#include "cindra_core/source/kcp/skcp_envelope.h"
#include "server/net/RoomdKcpEnvelope.h"

namespace {

// Ten keys of 2 to 31 characters. The number and the lengths matter: the last test shows that nine
// keys, an empty key or one of 33 characters is refused.
std::vector<std::string> Keys() {
  return {"k0-a", "k1-bb", "k2-ccc", "k3", "k4-0123456789abcdef0123456789ab", "k5", "k6", "k7", "k8", "k9"};
}

class RoomdKcpEnvelopeTest : public ::testing::Test {
 protected:
  // The client side keeps its keys in global state, so they are set before each test and cleared
  // after it.
  void SetUp() override { ASSERT_TRUE(skcp_set_envelope_keys(Keys())); }
  void TearDown() override { skcp_clear_envelope_keys_for_testing(); }
};

TEST_F(RoomdKcpEnvelopeTest, ReadsTheClientsEnvelopesAndWritesOnesItReads) {
  auto envelope = RoomdKcpEnvelope::make(Keys());
  ASSERT_TRUE(envelope);
  const std::string text = "{\"janus\":\"keepalive\",\"transaction\":\"t-\\u00e9\"}";
  for (int index = 0; index < 10; ++index) {
    auto client = skcp_envelope_encode(text.data(), text.size(), index, "ReqId1");
    ASSERT_TRUE(client);
    // No index is passed to decode; the server has to find the right one of the ten keys from the
    // envelope itself.
    EXPECT_EQ(envelope->decode(client->data(), client->size()), text) << index;
  }
  // Beyond the client's own sending limit too: roomd's answers may be longer.
  const std::string big(20000, 'x');
  for (const auto& payload : {text, big}) {
    std::string ours = envelope->encode(payload);
    std::string decoded;
    ASSERT_EQ(skcp_envelope_decode(ours.data(), ours.size(), &decoded), SKCP_ENVELOPE_OK);
    EXPECT_EQ(decoded, payload);
  }
}

TEST_F(RoomdKcpEnvelopeTest, RefusesWhatIsNotAnEnvelopeUnderItsKeys) {
  auto envelope = RoomdKcpEnvelope::make(Keys());
  ASSERT_TRUE(envelope);
  // Each input fails in one respect: no JSON, data missing or of the wrong type or not base64, a
  // version of 1, or an index outside 0 to 9.
  for (const std::string bad : {"", "{", "{\"data\":1}", "{\"data\":\"@@@\"}", "{\"data\":\"YQ==\",\"eKeyVer\":1}",
                                "{\"data\":\"YQ==\",\"eKeyIdx\":10}", "{\"data\":\"YQ==\",\"eKeyIdx\":-1}",
                                "{\"data\":\"YQ==\",\"eKeyIdx\":1234567890}"}) {
    EXPECT_FALSE(envelope->decode(bad.data(), bad.size())) << bad;
  }
  // Leaving out the index and the version is accepted, unlike giving wrong ones. YQ== is base64
  // for the single byte a, which comes out XORed with the first byte of the key.
  EXPECT_EQ(envelope->decode("{\"data\":\"YQ==\"}", 15), std::string(1, 'a' ^ 'k'));
  auto nine = Keys();
  nine.pop_back();
  EXPECT_FALSE(RoomdKcpEnvelope::make(nine));
  auto empty = Keys();
  empty[3] = "";
  EXPECT_FALSE(RoomdKcpEnvelope::make(empty));
  auto longKey = Keys();
  longKey[0] = std::string(33, 'k');
  EXPECT_FALSE(RoomdKcpEnvelope::make(longKey));
}

}  // namespace
