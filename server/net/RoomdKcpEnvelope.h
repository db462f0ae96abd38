#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

// The envelope of a signalling text on the KCP carrier, with roomd's own copy of the ten keys:
//   {"reqId":"..","msgType":"mrtc_msg","data":"<Base64 of the masked text>","encry":"xor","eKeyVer":0,"eKeyIdx":i}
class RoomdKcpEnvelope {
 public:
  static constexpr size_t kKeyCount = 10;
  static constexpr size_t kKeyMaxLength = 32;

  // Ten keys of 1 to 32 characters, else nullopt.
  static std::optional<RoomdKcpEnvelope> make(std::vector<std::string> keys);
  // Reads a key file: one key a line, blank lines and lines starting with '#' skipped.
  static std::optional<std::vector<std::string>> readKeyFile(const std::string& path);

  std::string encode(const std::string& text);
  // nullopt for anything that is not an envelope under these keys.
  std::optional<std::string> decode(const char* message, size_t size) const;

 private:
  explicit RoomdKcpEnvelope(std::vector<std::string> keys) : keys_(std::move(keys)), rng_(std::random_device{}()) {}

  std::vector<std::string> keys_;
  std::mt19937 rng_;
};
