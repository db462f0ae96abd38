/*
 * Checks RSAEncryptor against the openssl command line, so that an error shared by its own
 * encryption and decryption cannot hide. RSAEncryptorTest makes one 2048-bit key, with its public,
 * certificate and PKCS#12 forms, in a temporary directory once for the suite; tests then encrypt
 * on one side and decrypt on the other. Key import from untidy PEM text, header stripping, Base64
 * and the files of the key store are covered too. Scratch files have fixed names, so the helpers
 * must not run side by side in one directory.
 */
#include "sdk/util/RSAEncryptor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = RSAEncryptor::Bytes;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Keys, a DER certificate and PKCS#12 files made by the openssl command line for this run.
class RSAEncryptorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (fs::temp_directory_path() / "rsa_encryptor_test_XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs a buffer it may
    // change, and dir_ can be set only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = new fs::path(tmpl);
    // The order matters: everything else derives from key.pem, and the DER and PKCS#12 files also
    // need cert.pem.
    ASSERT_EQ(Openssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out key.pem"), 0);
    ASSERT_EQ(Openssl("rsa -in key.pem -traditional -out key_pkcs1.pem"), 0);
    ASSERT_EQ(Openssl("rsa -in key.pem -pubout -out pub.pem"), 0);
    ASSERT_EQ(Openssl("rsa -in key.pem -RSAPublicKey_out -out pub_pkcs1.pem"), 0);
    ASSERT_EQ(Openssl("req -new -x509 -key key.pem -subj /CN=rsa-test -days 2 -out cert.pem"), 0);
    ASSERT_EQ(Openssl("x509 -in cert.pem -outform DER -out cert.der"), 0);
    ASSERT_EQ(Openssl("pkcs12 -export -inkey key.pem -in cert.pem -passout pass:p12-pass "
                      "-out id.p12"),
              0);
    ASSERT_EQ(Openssl("pkcs12 -export -legacy -inkey key.pem -in cert.pem -passout pass:old "
                      "-out legacy.p12"),
              0);
    ASSERT_EQ(Openssl("pkcs12 -export -inkey key.pem -in cert.pem -passout pass: -out nopass.p12"),
              0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // With an error_code argument a failed removal is reported there instead of being thrown.
    fs::remove_all(*dir_, ec);
    delete dir_;
  }

  static int Openssl(const std::string& args) {
    // The cd lets commands use bare file names, and && keeps openssl from running elsewhere if it
    // fails. A status of 0 means that both succeeded.
    std::string cmd = "cd '" + dir_->string() + "' && openssl " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
  }
  static fs::path Path(const char* name) { return *dir_ / name; }

  // Decrypts each 256-byte block with the command line and joins the plaintexts.
  static std::optional<std::string> CliDecrypt(const Bytes& cipher) {
    std::string plain;
    // A 2048-bit key gives 256-byte blocks, so the cipher's length must be a multiple of 256: one
    // of 512 bytes is read at 0 and 256. An empty cipher gives an empty string, not nullopt.
    for (size_t at = 0; at < cipher.size(); at += 256) {
      WriteBytes(Path("ct.bin"), std::string(cipher.begin() + at, cipher.begin() + at + 256));
      if (Openssl("pkeyutl -decrypt -inkey key.pem -in ct.bin -out pt.bin") != 0) {
        return std::nullopt;
      }
      plain += ReadText(Path("pt.bin"));
    }
    return plain;
  }

  // Encrypts one block with the certificate's public key on the command line; Base64 out.
  static std::string CliEncrypt(const std::string& text) {
    WriteBytes(Path("msg.bin"), text);
    EXPECT_EQ(Openssl("pkeyutl -encrypt -certin -inkey cert.pem -in msg.bin -out ct.bin"), 0);
    std::string ct = ReadText(Path("ct.bin"));
    return RSAEncryptor::base64Encode(Bytes(ct.begin(), ct.end()));
  }

  static fs::path* dir_;
};

fs::path* RSAEncryptorTest::dir_ = nullptr;

TEST_F(RSAEncryptorTest, CertificateEncryptionDecryptsWithTheOpensslCommandLine) {
  const std::string message(300, 'm');
  auto b64 = RSAEncryptor::encryptStringPublicKeyWithContentsOfFile(message, Path("cert.der"));
  ASSERT_TRUE(b64);
  EXPECT_EQ(b64->find('\n'), std::string::npos);
  auto cipher = RSAEncryptor::base64DecodeIgnoringUnknown(*b64);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->size(), 512u);  // 245 + 55 bytes of input in two blocks
  EXPECT_EQ(CliDecrypt(*cipher), message);
}

TEST_F(RSAEncryptorTest, CommandLineEncryptionDecryptsWithThePkcs12Identity) {
  const std::string message = "hello from the command line \xe2\x9c\x93";
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKeyWithContentsOfFile(
                CliEncrypt(message), Path("id.p12"), std::string("p12-pass")),
            message);
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKeyWithContentsOfFile(
                CliEncrypt(message), Path("legacy.p12"), std::string("old")),
            message);
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKeyWithContentsOfFile(
                CliEncrypt(message), Path("nopass.p12"), std::nullopt),
            message);
  EXPECT_EQ(RSAEncryptor::getPrivateKeyRefWithContentsOfFile(Path("id.p12"), std::string("wrong")),
            nullptr);
  EXPECT_EQ(RSAEncryptor::getPrivateKeyRefWithContentsOfFile(Path("missing.p12"), std::nullopt),
            nullptr);
  // A PKCS#12 container is not a bare certificate, so no public key is read from it even though a
  // certificate is packed inside.
  EXPECT_EQ(RSAEncryptor::getPublicKeyRefWithContentsOfFile(Path("id.p12")), nullptr);
}

TEST_F(RSAEncryptorTest, PemKeysInteroperateBothWays) {
  const std::string pub = ReadText(Path("pub.pem"));
  const std::string message(400, 'x');
  auto b64 = RSAEncryptor::encryptStringPublicKey(message, pub);
  ASSERT_TRUE(b64);
  EXPECT_EQ(CliDecrypt(*RSAEncryptor::base64DecodeIgnoringUnknown(*b64)), message);

  const std::string fromCli = CliEncrypt("pem private key");
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKey(fromCli, ReadText(Path("key.pem"))),
            "pem private key");
  // Same ciphertext, other container: the PKCS#1 and PKCS#8 forms of the private key have to
  // import as the same key.
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKey(fromCli, ReadText(Path("key_pkcs1.pem"))),
            "pem private key");
  auto viaPkcs1Pub = RSAEncryptor::encryptStringPublicKey("short", ReadText(Path("pub_pkcs1.pem")));
  ASSERT_TRUE(viaPkcs1Pub);
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKey(*viaPkcs1Pub, ReadText(Path("key.pem"))),
            "short");
}

TEST_F(RSAEncryptorTest, PemWithBlanksImportsTheSameKeyAsBareBase64AndTwiceIsFine) {
  std::string pem = ReadText(Path("pub.pem"));
  const std::string begin = "-----BEGIN PUBLIC KEY-----";
  const std::string end = "-----END PUBLIC KEY-----";
  std::string bare = pem.substr(pem.find(begin) + begin.size());
  bare = bare.substr(0, bare.find(end));
  std::string compact;
  for (char c : bare) {
    if (c != '\n') compact.push_back(c);
  }
  std::string messy = begin + "\r\n\t";
  // Blanks land inside the four-character Base64 groups: after characters 0, 7, 14 and so on, with
  // line breaks after 0, 13, 26. Index 0 gets both.
  for (size_t i = 0; i < compact.size(); ++i) {
    messy.push_back(compact[i]);
    if (i % 7 == 0) messy += " \t";
    if (i % 13 == 0) messy += "\r\n";
  }
  messy += "\n" + end + "\n";

  auto a = RSAEncryptor::addPublicKey(compact);
  auto b = RSAEncryptor::addPublicKey(messy);
  auto c = RSAEncryptor::addPublicKey(pem);
  ASSERT_TRUE(a && b && c);
  auto ct = RSAEncryptor::encryptString("same key", b);
  ASSERT_TRUE(ct);
  EXPECT_EQ(RSAEncryptor::decryptStringPrivateKey(*ct, ReadText(Path("key.pem"))), "same key");
  // The first reference is still usable after later imports replaced the store's item.
  EXPECT_TRUE(RSAEncryptor::encryptString("still alive", a));
}

TEST_F(RSAEncryptorTest, DecryptedTextEndsAtAZeroByteButDataIsExact) {
  auto key =
      RSAEncryptor::getPrivateKeyRefWithContentsOfFile(Path("id.p12"), std::string("p12-pass"));
  auto pub = RSAEncryptor::getPublicKeyRefWithContentsOfFile(Path("cert.der"));
  ASSERT_TRUE(key && pub);
  const Bytes data = {'a', 'b', 0, 'c', 'd'};
  auto cipher = RSAEncryptor::encryptData(data, pub);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(RSAEncryptor::decryptData(*cipher, key), data);
  // The text form stops at the zero byte at index 2 and returns two characters, while decryptData
  // above returned all five bytes.
  EXPECT_EQ(RSAEncryptor::decryptString(RSAEncryptor::base64Encode(*cipher), key), "ab");
}

TEST_F(RSAEncryptorTest, DecryptionChecksPaddingAndLength) {
  RtcStateLogCapture log;
  auto key =
      RSAEncryptor::getPrivateKeyRefWithContentsOfFile(Path("id.p12"), std::string("p12-pass"));
  auto pub = RSAEncryptor::getPublicKeyRefWithContentsOfFile(Path("cert.der"));
  ASSERT_TRUE(key && pub);
  Bytes cipher = *RSAEncryptor::encryptData(Bytes(10, 'z'), pub);
  Bytes tampered = cipher;
  // One flipped bit leaves the length at 256, so the refusal has to come from the padding check
  // after the RSA step.
  tampered[100] ^= 0x40;
  EXPECT_FALSE(RSAEncryptor::decryptData(tampered, key));
  EXPECT_TRUE(log.contains("SecKeyEncrypt fail. Error Code:"));
  // 255 bytes are not a whole block.
  cipher.pop_back();
  EXPECT_FALSE(RSAEncryptor::decryptData(cipher, key));
  // The length is right here, so the empty key reference alone has to cause the refusal.
  EXPECT_FALSE(RSAEncryptor::decryptData(Bytes(256, 0), RSAKeyRef()));
  EXPECT_FALSE(RSAEncryptor::encryptData(Bytes(1, 1), RSAKeyRef()));
}

TEST(RSAEncryptorStrip, HeadersOfMalformedInputGiveNothing) {
  // The entries break off at different points: no tag, a tag without a length, 0x82 without its
  // two length bytes, a length of 16 with two bytes left, and a wrong tag. For the private form,
  // which has its tag at offset 22, 22 bytes stop just before the tag and 23 stop right after it.
  const Bytes cases[] = {{},
                         {0x30},
                         {0x30, 0x82},
                         {0x30, 0x81, 0x10, 0x30, 0x0d},
                         {0x31, 0x03, 0x00, 0x00, 0x00},
                         Bytes(22, 0x30),
                         Bytes(23, 0x04)};
  for (const Bytes& b : cases) {
    EXPECT_FALSE(RSAEncryptor::stripPublicKeyHeader(b));
    EXPECT_FALSE(RSAEncryptor::stripPrivateKeyHeader(b));
  }
  // OCTET STRING at offset 22 with a three-byte long-form length of 5.
  Bytes octet(32, 0);
  const uint8_t tail[] = {0x04, 0x83, 0x00, 0x00, 0x05, 1, 2, 3, 4, 5};
  std::copy(std::begin(tail), std::end(tail), octet.begin() + 22);
  EXPECT_EQ(RSAEncryptor::stripPrivateKeyHeader(octet), (Bytes{1, 2, 3, 4, 5}));
  // Now the length of 5 points one byte past the end.
  octet.pop_back();
  EXPECT_FALSE(RSAEncryptor::stripPrivateKeyHeader(octet));
  EXPECT_FALSE(
      RSAEncryptor::addPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----"));
  EXPECT_FALSE(RSAEncryptor::addPrivateKey("not a key"));
}

TEST(RSAEncryptorBase64, DecodingIgnoresUnknownCharacters) {
  EXPECT_EQ(RSAEncryptor::base64DecodeIgnoringUnknown("aGVs\nbG8=\t"),
            (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(RSAEncryptor::base64DecodeIgnoringUnknown("*a*G*V*s*"), (Bytes{'h', 'e', 'l'}));
  // Five characters leave one over, and its 6 bits cannot make a byte, so the whole input is
  // refused instead of being cut to three bytes.
  EXPECT_FALSE(RSAEncryptor::base64DecodeIgnoringUnknown("aGVsb"));
  EXPECT_EQ(RSAEncryptor::base64Encode(Bytes{'h', 'i'}), "aGk=");
}

TEST_F(RSAEncryptorTest, KeyStorePersistsOwnerOnly) {
  const fs::path store = Path("store");
  // Set before the import, so that the key is written to this directory. The store is one shared
  // object and the setting would outlast this test, so the last call replaces it before the suite
  // removes the directory.
  ASSERT_TRUE(RSAKeyStore::shared().setPersistentDirectory(store.string()));
  auto key = RSAEncryptor::addPrivateKey(ReadText(Path("key.pem")));
  ASSERT_TRUE(key);
  struct stat st;
  ASSERT_EQ(stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const fs::path file = store / "RSAUtil_PrivKey.priv.der";
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  RSAKeyStore::shared().deleteItem(RSAEncryptor::kPrivateKeyTag, RSAKeyStore::KeyClass::kPrivate);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(RSAKeyStore::shared().setPersistentDirectory(""));
}

}  // namespace
