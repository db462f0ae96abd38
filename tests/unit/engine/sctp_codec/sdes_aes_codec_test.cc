/*
 * Exercises SdesAesCodec, which turns an SCTP packet into a marked, AES-encrypted one and back. An
 * encoded packet is the four port bytes, four 0xFF bytes, whole cipher blocks and a two-byte
 * big-endian length of the plain data; the raw calls handle only the blocks and the length. The
 * fixture holds two codecs with crossed keys, so what tx_ writes rx_ can read. The length
 * arguments carry the buffer's capacity in and the used size out, and so are set again before a
 * call.
 */
#include "engine/media/sctp/sdes_aes_codec.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "engine/rtc_base/logging.h"

namespace cricket {
namespace {

const std::string kKeyA = "0123456789abcdef-salt-14-bytes";  // 30 bytes: key then salt
const std::string kKeyB = "fedcba9876543210-other-salt-xx";

struct LineCollector : rtc::LogSink {
  void OnLogMessage(const std::string& m) override { lines += m; }
  std::string lines;
};

// Bytes follow a fixed pattern, with both ports overwritten by 5000 (0x1388) when there is room,
// as the codec accepts only such packets for writing.
std::vector<uint8_t> SctpLike(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
  if (n >= 4) p[0] = 0x13, p[1] = 0x88, p[2] = 0x13, p[3] = 0x88;
  return p;
}

// Reference AES-128-ECB of one 16-byte-aligned buffer.
std::vector<uint8_t> EcbEncrypt(const std::string& key, const std::vector<uint8_t>& plain) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
  // With padding off, the output is as long as the input and no final call is needed. The input
  // has to be whole 16-byte blocks, since a partial one would stay in the context.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::vector<uint8_t> out(plain.size());
  int len = 0;
  EVP_EncryptUpdate(ctx, out.data(), &len, plain.data(), static_cast<int>(plain.size()));
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

class SdesAesCodecTest : public ::testing::Test {
 protected:
  // The first key is the one a codec encrypts with and the second the one it decrypts with, so the
  // two ends take them in opposite order.
  void SetUp() override {
    ASSERT_EQ(tx_.Init(kKeyA, kKeyB), 0);
    ASSERT_EQ(rx_.Init(kKeyB, kKeyA), 0);
  }
  SdesAesCodec tx_, rx_;
};

TEST_F(SdesAesCodecTest, PacketSizesAndRoundTrip) {
  struct Case {
    size_t plain;
    int encoded;
  };
  // The encoded size is 8 + (plain / 16 + 1) * 16 + 2. For 1191 bytes that is 8 + 75 * 16 + 2 =
  // 1210. An exact multiple of 16 still gains a whole block, so 16 bytes take 42, the same as 17.
  for (Case c : {Case{1191, 1210}, Case{32, 58}, Case{4, 26}, Case{16, 42}, Case{17, 42}}) {
    SCOPED_TRACE(c.plain);
    auto plain = SctpLike(c.plain);
    std::vector<uint8_t> wire(2048), back(2048);
    int len = static_cast<int>(wire.size());
    ASSERT_EQ(tx_.on_write_data(plain.data(), static_cast<int>(plain.size()), wire.data(), &len), 0);
    ASSERT_EQ(len, c.encoded);
    EXPECT_EQ(std::vector<uint8_t>(wire.begin(), wire.begin() + 8),
              (std::vector<uint8_t>{0x13, 0x88, 0x13, 0x88, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(wire[len - 2] << 8 | wire[len - 1], static_cast<int>(c.plain));
    int out = static_cast<int>(back.size());
    ASSERT_EQ(rx_.on_read_data(wire.data(), len, back.data(), &out), 0);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + out), plain);
  }
}

TEST_F(SdesAesCodecTest, RawBlockIsZeroPaddedEcbOfTheFirst16KeyBytes) {
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  uint8_t out[64];
  int len = sizeof(out);
  ASSERT_EQ(tx_.on_write_raw(abc.data(), 3, out, &len), 0);
  ASSERT_EQ(len, 18);
  std::vector<uint8_t> padded(16, 0);
  std::copy(abc.begin(), abc.end(), padded.begin());
  // Comparing with an independent encryption fixes the format: zero padding, ECB mode, and only
  // the first 16 characters of the 30-character key.
  EXPECT_EQ(std::vector<uint8_t>(out, out + 16), EcbEncrypt(kKeyA.substr(0, 16), padded));
  EXPECT_EQ(out[16], 0x00);
  EXPECT_EQ(out[17], 0x03);
}

TEST_F(SdesAesCodecTest, TrailingLengthCapsOrTruncates) {
  const std::vector<uint8_t> data(20, 0x41);
  uint8_t wire[64];
  int len = sizeof(wire);
  ASSERT_EQ(tx_.on_write_raw(data.data(), 20, wire, &len), 0);  // 32 cipher bytes + length
  struct Case {
    uint16_t trailer;
    int expected;
  };
  // Only the trailer changes between the cases; the 32 cipher bytes stay the same. A length below
  // 32 cuts the output, and 0xFFFF is capped at the 32 bytes that were deciphered.
  for (Case c : {Case{20, 20}, Case{5, 5}, Case{0xFFFF, 32}}) {
    wire[len - 2] = static_cast<uint8_t>(c.trailer >> 8);
    wire[len - 1] = static_cast<uint8_t>(c.trailer);
    uint8_t out[64];
    int out_len = sizeof(out);
    ASSERT_EQ(rx_.on_read_raw(wire, len, out, &out_len), 0);
    EXPECT_EQ(out_len, c.expected);
  }
}

TEST_F(SdesAesCodecTest, RejectsWhatIsNotOurs) {
  LineCollector log;
  // The sink lives on this test's stack, so it has to be removed again before the test ends.
  rtc::LogMessage::AddLogToStream(&log, rtc::LS_VERBOSE);
  uint8_t out[2048];
  int len = sizeof(out);
  // Plain SCTP (no mark): refused without a line.
  auto plain = SctpLike(64);
  EXPECT_EQ(rx_.on_read_data(plain.data(), 64, out, &len), -1);
  EXPECT_EQ(log.lines, "");
  // Mark plus a bare length: nothing to decipher.
  const uint8_t bare[10] = {0x13, 0x88, 0x13, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  len = sizeof(out);
  EXPECT_EQ(rx_.on_read_data(bare, 10, out, &len), -1);
  // A cipher text that is not whole blocks.
  uint8_t ragged[8 + 17 + 2] = {0x13, 0x88, 0x13, 0x88, 0xFF, 0xFF, 0xFF, 0xFF};
  len = sizeof(out);
  EXPECT_EQ(rx_.on_read_data(ragged, sizeof(ragged), out, &len), -1);
  EXPECT_NE(log.lines.find("dec. EVP_DecryptFinal_ex, fail!"), std::string::npos);
  // The next good packet is not shifted by the failed one.
  int wl = sizeof(out);
  uint8_t wire[2048];
  // Bytes left in the cipher context by the failed packet would shift this one, so a full 64-byte
  // result shows the context was reset.
  ASSERT_EQ(tx_.on_write_data(plain.data(), 64, wire, &wl), 0);
  len = sizeof(out);
  EXPECT_EQ(rx_.on_read_data(wire, wl, out, &len), 0);
  EXPECT_EQ(len, 64);
  // Other ports are refused on the way out.
  auto other = SctpLike(64);
  // Makes the source port 5001 (0x1389).
  other[1] = 0x89;
  len = sizeof(out);
  EXPECT_EQ(tx_.on_write_data(other.data(), 64, out, &len), -1);
  // Too small an output buffer.
  len = 20;
  EXPECT_EQ(tx_.on_write_data(plain.data(), 64, out, &len), -1);
  rtc::LogMessage::RemoveLogToStream(&log);
  // Covers the lines collected over the whole test: even the failures must not print the key.
  EXPECT_EQ(log.lines.find(kKeyA.substr(0, 16)), std::string::npos);
}

TEST(SdesAesCodec, ShortKeyLeavesTheCodecUnkeyed) {
  SdesAesCodec codec;
  EXPECT_FALSE(codec.IsKeyed());
  EXPECT_EQ(codec.Init(kKeyA, kKeyB), 0);
  EXPECT_TRUE(codec.IsKeyed());
  // A failed Init does not keep the earlier good key. The codec ends up unkeyed, and Encode
  // refuses instead of going on with old keys.
  EXPECT_EQ(codec.Init("0123456789", kKeyB), -1);
  EXPECT_FALSE(codec.IsKeyed());
  uint8_t out[64];
  int len = sizeof(out);
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(codec.Encode(abc, 3, out, &len), -1);
}

TEST(SdesAesCodec, IsSctpPacket) {
  const uint8_t sctp[] = {0x13, 0x88, 0x13, 0x88, 0};
  const uint8_t other[] = {0x13, 0x88, 0x13, 0x89};
  // The result is 0 for a match and -1 otherwise, so it must not be read as a boolean. Three
  // bytes, too few for both ports, also give 0, so a 0 does not prove that four bytes are present.
  EXPECT_EQ(SdesAesCodec::IsSctpPacket(sctp, 5), 0);
  EXPECT_EQ(SdesAesCodec::IsSctpPacket(other, 4), -1);
  EXPECT_EQ(SdesAesCodec::IsSctpPacket(other, 3), 0);
}

}  // namespace
}  // namespace cricket
