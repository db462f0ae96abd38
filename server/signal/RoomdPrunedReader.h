#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads what a client of the pruned mode sends: the one-shot "mrtc_join" and the room texts on its
// data channels. Outside input: every field is type-checked and bounded, nothing throws.
namespace roomd {

// One media line of a participant as the join describes it.
struct PrunedStream {
  std::string mid;
  int64_t mindex = 0;
  std::string type;  // "audio", "video" or "data"
  std::string codec;
  int pt = -1;
  uint32_t ssrc = 0;
  uint32_t flexfecSsrc = 0;
};

struct PrunedParticipant {
  bool publisher = false;
  std::string encryptMode;  // "dtls", "sdes" or "none"
  std::string iceUfrag;
  std::string icePwd;  // secret
  std::string dtlsFingerprint;
  std::string dtlsHashing;
  std::string sdesKeyInfo;  // secret
  std::string sdesSuite;
  std::optional<int32_t> kcpConv;
  std::vector<PrunedStream> streams;
};

struct PrunedJoin {
  std::string transaction;
  std::string appId;
  std::string roomName;
  int64_t userId = 0;
  std::string display;
  std::string videoCodec;
  std::string audioCodec;
  int subscribeMode = 0;  // 0 "manual", 1 "auto", 2 "audio_auto"
  std::vector<PrunedParticipant> participants;
};

// A room text from a data channel.
struct DcStream {
  std::string mid;
  std::string type;
  std::string feedMid;
  int64_t feedId = 0;
  std::optional<bool> receive;
  std::optional<bool> pause;
  std::optional<bool> sending;
};

struct DcFeed {
  int64_t id = 0;
  std::vector<DcStream> streams;
};

struct DcText {
  // The top-level "type": "MRTC_CLIENT_SIGNAL", "MRTC_CLIENT_BROADCAST_EVENT", ... or "close"
  // (the leaving notice of the UDP signalling mode, not JSON).
  std::string type;
  Json::Value message;  // the whole object (null for "close")
  std::string event;    // "data"."event"
  std::optional<int64_t> to;
  // "MRTC_CLIENT_SIGNAL" requests.
  std::string transaction;
  std::string request;
  std::optional<int64_t> handleId;
  std::vector<DcFeed> feeds;
  std::vector<DcStream> streams;
};

class RoomdPrunedReader {
 public:
  static constexpr size_t kMaxParticipants = 2;
  // 32 slots of audio and video and the data line.
  static constexpr size_t kMaxStreams = 65;
  static constexpr size_t kMaxFeeds = 64;
  static constexpr size_t kMaxText = 64 * 1024;

  // A message whose "mrtc" is "mrtc_join"; nothing (and the reason) when it cannot be used.
  static std::optional<PrunedJoin> readJoin(const Json::Value& message, std::string* error);
  // One received data-channel text. In the UDP signalling mode a text comes after two bytes
  // (0x00 and the channel code), which are skipped here.
  static std::optional<DcText> readText(const std::string& bytes);
  // The body of a received text without its UDP-mode prefix.
  static std::string withoutPrefix(const std::string& bytes);
};

}  // namespace roomd
