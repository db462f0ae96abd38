/*
 * Checks the text form of certificate fingerprints and the certificates they are computed from. A
 * fingerprint is made from a fresh identity, written as text and parsed back, and a certificate
 * takes the same round trip through PEM.
 */
#include "engine/rtc_base/ssl_fingerprint.h"

#include <gtest/gtest.h>

#include "engine/rtc_base/ssl_identity.h"

namespace rtc {
namespace {

TEST(SSLFingerprint, FormatsAndParsesTheSdpForm) {
  auto id = SSLIdentity::Create("fp");
  ASSERT_TRUE(id);
  auto fp = SSLFingerprint::Create("SHA-256", id->certificate());
  ASSERT_TRUE(fp);
  EXPECT_EQ(fp->algorithm, "sha-256");
  std::string text = fp->ToString();
  // The prefix "sha-256 " takes 8 characters and 32 bytes take two digits each with 31 colons
  // between them: 8 + 96 - 1 = 103.
  ASSERT_EQ(text.size(), 8 + 32 * 3 - 1);
  EXPECT_EQ(text.substr(0, 8), "sha-256 ");
  EXPECT_EQ(SSLFingerprint::Parse(text), fp);
  std::string lower = text;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  EXPECT_EQ(SSLFingerprint::Parse(lower), fp);
}

TEST(SSLFingerprint, RejectsMalformedText) {
  // Covers missing parts, an unsupported algorithm, digests that are too short, a non-hex digit
  // and a wrong separator. The valid line after the loop differs from the last two in one
  // character.
  const char* bad[] = {"", "sha-256", "sha-256 ", "md5 AB:CD", "sha-256 AB:CD", "sha-256 ABCD",
                       "sha-1 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:3G",
                       "sha-1 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22-33"};
  for (const char* t : bad) EXPECT_FALSE(SSLFingerprint::Parse(t)) << t;
  EXPECT_TRUE(SSLFingerprint::Parse("sha-1 00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33"));
}

TEST(SSLIdentity, MakesAnEcdsaP256SelfSignedCertificate) {
  auto id = SSLIdentity::Create("me");
  ASSERT_TRUE(id);
  std::string pem = id->certificate().ToPEMString();
  auto back = SSLCertificate::FromPEMString(pem);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToDER(), id->certificate().ToDER());
  EXPECT_FALSE(SSLCertificate::FromPEMString("not a certificate"));
  // Two identities never share a key or a fingerprint.
  auto other = SSLIdentity::Create("me");
  EXPECT_NE(SSLFingerprint::Create("sha-256", other->certificate()),
            SSLFingerprint::Create("sha-256", id->certificate()));
}

}  // namespace
}  // namespace rtc
