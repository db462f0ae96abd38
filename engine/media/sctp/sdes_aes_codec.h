#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace cricket {

// Encrypts the SCTP packets (and the KCP payloads) of a data-channel transport keyed by SDES instead
// of DTLS. AES-128-ECB, no padding from the cipher: the codec pads with zeros itself and carries the
// plain length after the cipher text. There is no integrity protection: that is the wire format; the
// SCTP CRC32c check inside the decrypted packet is what catches damage.
//
// Encrypted SCTP packet, for n plain bytes, P = (n / 16 + 1) * 16:
//
//    0       2       4               8                      8+P     8+P+2
//   +-------+-------+---------------+----------------------+-------+
//   | 0x1388| 0x1388|  0xFFFFFFFF   | AES-ECB(plain, zeros) |   n   |
//   +-------+-------+---------------+----------------------+-------+
//
// A raw block (KCP payload) is the same without the 8-byte mark.
//
// Owned by the SCTP transport. Any thread: every call runs under the codec's own lock.
// All calls return 0 or -1; `len` is the capacity on entry and the produced length on success.
class SdesAesCodec {
 public:
  static constexpr int kMarkSize = 8;
  static constexpr int kBlock = 16;

  SdesAesCodec();
  ~SdesAesCodec();
  SdesAesCodec(const SdesAesCodec&) = delete;
  SdesAesCodec& operator=(const SdesAesCodec&) = delete;

  // The first 16 bytes of each key are the AES key. On any failure the codec is left unkeyed.
  int Init(const std::string& send_key, const std::string& recv_key);
  bool IsKeyed() const;

  int Encode(const uint8_t* in, int in_len, uint8_t* out, int* len);
  int Decode(const uint8_t* in, int in_len, uint8_t* out, int* len);

  int on_write_data(const uint8_t* in, int in_len, uint8_t* out, int* len);
  int on_read_data(const uint8_t* in, int in_len, uint8_t* out, int* len);
  int on_write_raw(const uint8_t* in, int in_len, uint8_t* out, int* len);
  int on_read_raw(const uint8_t* in, int in_len, uint8_t* out, int* len);

  // 0 when the bytes look like an SCTP packet of ports 5000/5000 (or are too short to tell), else -1.
  static int IsSctpPacket(const uint8_t* data, int len);
  static int EncodedSize(int plain_len) { return (plain_len / kBlock + 1) * kBlock + 2; }

 private:
  void FreeContexts();
  int EncodeLocked(const uint8_t* in, int in_len, uint8_t* out, int* len);
  int DecodeLocked(const uint8_t* in, int in_len, uint8_t* out, int* len);

  mutable std::mutex mutex_;
  EVP_CIPHER_CTX* enc_ = nullptr;
  EVP_CIPHER_CTX* dec_ = nullptr;
  std::vector<uint8_t> scratch_;
  int32_t scratch_capacity_ = 0;
};

}  // namespace cricket
