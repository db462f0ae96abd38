/*
 * Turns plain SCTP packets and KCP payloads into AES blocks with a trailing length, and back. Init
 * builds one cipher context per direction, and until it succeeds encoding and decoding fail. The
 * on_* calls check buffer sizes and, for SCTP packets, the mark and ports, then go through Encode
 * or Decode, which take the lock around the cipher work. The contexts and the scratch buffer are
 * shared by all callers, so they are touched under that lock.
 */
#include "engine/media/sctp/sdes_aes_codec.h"

#include <openssl/evp.h>

#include <cstring>

#include "engine/rtc_base/logging.h"

namespace cricket {
namespace {

// The first four bytes equal the port pair that HasSctpPorts looks for, so a marked packet passes
// that test as well; on_read_data compares all eight.
constexpr uint8_t kMark[SdesAesCodec::kMarkSize] = {0x13, 0x88, 0x13, 0x88, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr size_t kAesKeySize = 16;
constexpr int kInitialScratch = 8192;

// 0x1388 is 5000, once for each port. Fewer than four bytes count as a match, and that test comes
// first so the read stays inside the data.
bool HasSctpPorts(const uint8_t* data, int len) {
  return len < 4 || (data[0] == 0x13 && data[1] == 0x88 && data[2] == 0x13 && data[3] == 0x88);
}

// OpenSSL reads 16 bytes from the key pointer without knowing its length, so the key must be at
// least that long; Init ensures it. The caller owns the returned context.
EVP_CIPHER_CTX* NewContext(const std::string& key, bool encrypt) {
  const char* dir = encrypt ? "enc" : "dec";
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) {
    RTC_LOG(LS_INFO) << "init " << dir << ". EVP_CIPHER_CTX_new, fail!";
    return nullptr;
  }
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  int ok = encrypt ? EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, k, nullptr)
                   : EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, k, nullptr);
  if (ok != 1) {
    RTC_LOG(LS_INFO) << "init " << dir << (encrypt ? ". EVP_EncryptInit_ex, fail!" : ". EVP_DecryptInit_ex, fail!");
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  // With padding on, encryption would append a block and decryption would hold back and check the
  // last one. The size arithmetic here relies on output and input being equally long.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  return ctx;
}

}  // namespace

SdesAesCodec::SdesAesCodec() : scratch_(kInitialScratch, 0), scratch_capacity_(kInitialScratch) {}

SdesAesCodec::~SdesAesCodec() { FreeContexts(); }

// Clearing the pointers makes a repeated call harmless and is what marks the codec as unkeyed.
void SdesAesCodec::FreeContexts() {
  if (enc_) {
    RTC_LOG(LS_INFO) << "init free enc context";
    EVP_CIPHER_CTX_free(enc_);
    enc_ = nullptr;
  }
  if (dec_) {
    RTC_LOG(LS_INFO) << "init free dec context";
    EVP_CIPHER_CTX_free(dec_);
    dec_ = nullptr;
  }
}

int SdesAesCodec::Init(const std::string& send_key, const std::string& recv_key) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The old contexts go first, so a rejected key pair also ends the previous keying.
  FreeContexts();
  RTC_LOG(LS_INFO) << "init enc.size:" << send_key.size() << ", dec.size:" << recv_key.size();
  if (send_key.size() < kAesKeySize || recv_key.size() < kAesKeySize) return -1;
  // Both or neither: a half-built pair would leave one direction usable with stale state.
  EVP_CIPHER_CTX* enc = NewContext(send_key.substr(0, kAesKeySize), true);
  if (!enc) return -1;
  EVP_CIPHER_CTX* dec = NewContext(recv_key.substr(0, kAesKeySize), false);
  if (!dec) {
    EVP_CIPHER_CTX_free(enc);
    return -1;
  }
  enc_ = enc;
  dec_ = dec;
  return 0;
}

bool SdesAesCodec::IsKeyed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return enc_ && dec_;
}

// The mutex is not recursive: the on_* methods call this without holding it, and code that already
// holds it must use the Locked variants.
int SdesAesCodec::Encode(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  std::lock_guard<std::mutex> lock(mutex_);
  return EncodeLocked(in, in_len, out, len);
}

int SdesAesCodec::Decode(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  std::lock_guard<std::mutex> lock(mutex_);
  return DecodeLocked(in, in_len, out, len);
}

int SdesAesCodec::EncodeLocked(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  if (!enc_) {
    RTC_LOG(LS_INFO) << "encode. context = null, fail";
    return -1;
  }
  if (in_len < 0 || in_len > 0xFFFF || !len) return -1;  // the length travels in 16 bits
  // Rounds up to whole blocks with at least one zero byte: 15 plain bytes give 16, 16 give 32 and
  // an empty input gives 16.
  const int padded = (in_len / kBlock + 1) * kBlock;
  if (*len < padded + 2) return -1;
  // Zeros have to follow the plain bytes, so they are copied here instead of extending the
  // caller's input. The spare 1024 bytes avoid a new allocation for each slightly larger packet.
  if (scratch_capacity_ < padded) {
    scratch_capacity_ = padded + 1024;
    scratch_.assign(scratch_capacity_, 0);
  }
  if (in_len > 0) std::memcpy(scratch_.data(), in, in_len);
  std::memset(scratch_.data() + in_len, 0, padded - in_len);
  int olen = 0;
  if (EVP_EncryptUpdate(enc_, out, &olen, scratch_.data(), padded) != 1) {
    RTC_LOG(LS_INFO) << "encode. EVP_EncryptUpdate, fail!";
    return -1;
  }
  int flen = 0;
  // Only whole blocks were fed in and padding is off, so the final step adds no bytes.
  if (EVP_EncryptFinal_ex(enc_, out + olen, &flen) != 1) {
    RTC_LOG(LS_INFO) << "encode. EVP_EncryptFinal_ex, fail!";
    return -1;
  }
  olen += flen;
  // High byte first: a plain length of 300 is stored as 01 2C.
  out[olen] = static_cast<uint8_t>(in_len >> 8);
  out[olen + 1] = static_cast<uint8_t>(in_len);
  *len = olen + 2;
  RTC_LOG_V(rtc::LS_VERBOSE) << "encode, plain_len:" << in_len << ", olen:" << *len;
  return 0;
}

int SdesAesCodec::DecodeLocked(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  if (!dec_) {
    RTC_LOG(LS_INFO) << "decode. context = null, fail";
    return -1;
  }
  if (!len || in_len < 2) return -1;
  const int cipher_len = in_len - 2;
  // Never write past the caller's buffer: without padding the cipher writes exactly cipher_len bytes.
  if (*len < cipher_len) return -1;
  // The trailer gives the plain length: for 34 input bytes, 32 are cipher text, and a trailer of
  // 00 14 means 20 bytes are plain.
  const int plain_len = (in[cipher_len] << 8) | in[cipher_len + 1];
  if (cipher_len == 0 || cipher_len % kBlock != 0) {
    // What the final step reports for a partial block; no partial block is ever left in the context.
    RTC_LOG(LS_INFO) << "dec. EVP_DecryptFinal_ex, fail!";
    return -1;
  }
  int olen = 0;
  if (EVP_DecryptUpdate(dec_, out, &olen, in, cipher_len) != 1) {
    RTC_LOG(LS_INFO) << "dec. EVP_DecryptUpdate, fail!";
    return -1;
  }
  int flen = 0;
  if (EVP_DecryptFinal_ex(dec_, out + olen, &flen) != 1) {
    RTC_LOG(LS_INFO) << "dec. EVP_DecryptFinal_ex, fail!";
    return -1;
  }
  // The smaller length is reported, so a trailer claiming 500 over 32 decrypted bytes yields 32
  // and never counts bytes that were not written.
  olen += flen;
  *len = olen < plain_len ? olen : plain_len;
  RTC_LOG_V(rtc::LS_VERBOSE) << "decode, plain_len:" << plain_len << ", olen:" << olen << ", inlen:" << in_len;
  return 0;
}

int SdesAesCodec::on_write_data(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  // For 100 plain bytes the buffer must hold 8 + 114 = 122.
  if (!len || in_len < 0 || *len < kMarkSize + EncodedSize(in_len)) {
    RTC_LOG(LS_ERROR) << "on_write_data: not enough buffer!";
    return -1;
  }
  if (!HasSctpPorts(in, in_len)) {
    RTC_LOG(LS_ERROR) << "on_write_data: check chunk header failed!";
    return -1;
  }
  // Byte 12 follows the SCTP common header and is the first chunk's type; 1 is INIT, whose
  // initiate tag is in bytes 16 to 19. It is only logged.
  if (in_len >= 20 && in[12] == 1) {
    uint32_t tag = (uint32_t{in[16]} << 24) | (uint32_t{in[17]} << 16) | (uint32_t{in[18]} << 8) | in[19];
    RTC_LOG(LS_INFO) << "on_write_data, my_tag:" << tag;
  }
  std::memcpy(out, kMark, kMarkSize);
  // Goes in as the room left after the mark and comes back as the encoded length.
  int olen = *len - kMarkSize;
  if (Encode(in, in_len, out + kMarkSize, &olen) != 0) {
    RTC_LOG(LS_ERROR) << "OnSctpOutboundPacket: Failed encode data";
    return -1;
  }
  *len = kMarkSize + olen;
  return 0;
}

int SdesAesCodec::on_read_data(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  if (!len || *len < in_len) {
    RTC_LOG(LS_ERROR) << "on_read_data: not enough buffer!";
    return -1;
  }
  // The length is tested first so that the comparison stays within the input.
  if (in_len < kMarkSize + 1 || std::memcmp(in, kMark, kMarkSize) != 0) return -1;
  int olen = *len;
  if (Decode(in + kMarkSize, in_len - kMarkSize, out, &olen) != 0) {
    RTC_LOG(LS_ERROR) << "on_read_data: Failed decode data, len:" << in_len;
    return -1;
  }
  // A wrong key does not make the cipher fail, as there is no padding to check; it yields garbage,
  // which this port test can reveal.
  if (!HasSctpPorts(out, olen)) {
    RTC_LOG(LS_ERROR) << "on_read_data, chunk header bytes not eq!";
    return -1;
  }
  RTC_LOG_V(rtc::LS_VERBOSE) << "on_read_data, datalen:" << olen;
  *len = olen;
  return 0;
}

int SdesAesCodec::on_write_raw(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  if (!len || in_len < 0 || *len < EncodedSize(in_len)) {
    RTC_LOG(LS_ERROR) << "on_write_raw: not enough buffer!";
    return -1;
  }
  if (Encode(in, in_len, out, len) != 0) {
    RTC_LOG(LS_ERROR) << "OnSctpOutboundPacket: Failed encode data";
    return -1;
  }
  return 0;
}

int SdesAesCodec::on_read_raw(const uint8_t* in, int in_len, uint8_t* out, int* len) {
  // Asks for room for the whole input, slightly more than the decoder writes, because the two
  // length bytes produce no output.
  if (!len || *len < in_len) {
    RTC_LOG(LS_ERROR) << "on_read_raw: not enough buffer!";
    return -1;
  }
  if (Decode(in, in_len, out, len) != 0) {
    RTC_LOG(LS_ERROR) << "on_read_raw: Failed decode data, len:" << in_len;
    return -1;
  }
  RTC_LOG_V(rtc::LS_VERBOSE) << "on_read_raw, datalen:" << *len;
  return 0;
}

// Zero means a match, so the result must not be used as a boolean.
int SdesAesCodec::IsSctpPacket(const uint8_t* data, int len) { return HasSctpPorts(data, len) ? 0 : -1; }

}  // namespace cricket
