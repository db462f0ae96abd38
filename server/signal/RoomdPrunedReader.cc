/*
 * Turns JSON sent by a client into plain structs, refusing a whole message rather than handing on
 * a half-read one. Fields are fetched through RoomdMessageReader, so a missing key or wrong type
 * comes out as an empty string or no number, and the checks here decide which of those are fatal.
 * A join is read top down, parameters first, then each participant with its keys and streams, and
 * the first failure ends it with a reason. A data-channel text loses its prefix, is parsed, and
 * gets its request fields only for one type; a refusal there carries no reason.
 */
#include "server/signal/RoomdPrunedReader.h"

#include "server/signal/RoomdMessageReader.h"

namespace roomd {

namespace {

using R = RoomdMessageReader;

constexpr size_t kMaxField = 256;
constexpr size_t kMaxMid = 32;

// A short string member; empty when absent, not a string or too long.
std::string shortText(const Json::Value& object, const char* key, size_t limit = kMaxField) {
  // Too long counts as absent and is not truncated: with the default limit 256 bytes pass and 257
  // come back empty, so one empty() check in the caller covers every case.
  std::string value = R::text(R::member(object, key));
  return value.size() <= limit ? value : std::string();
}

// The range is checked before the cast, which would otherwise wrap: 4294967295 passes, 4294967296
// is refused instead of turning into 0.
std::optional<uint32_t> u32(const Json::Value& value) {
  auto n = R::number(value);
  if (!n || *n < 0 || *n > 0xffffffffLL) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

// Takes JSON true and false only; 1 or "true" yields nothing, which stays distinct from an
// explicit false.
std::optional<bool> flag(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  return std::nullopt;
}

// Appends as it goes, so after a false return out may hold the entries before the bad one;
// readJoin then drops the whole join. An empty array is accepted.
bool readStreams(const Json::Value& list, std::vector<PrunedStream>* out, std::string* error) {
  if (!list.isArray() || list.size() > RoomdPrunedReader::kMaxStreams) {
    *error = "streams missing or too many";
    return false;
  }
  for (const auto& entry : list) {
    PrunedStream s;
    s.mid = shortText(entry, "mid", kMaxMid);
    s.type = shortText(entry, "type");
    // An entry that is not an object ends here too: its members read as null, so mid is empty.
    if (s.mid.empty() || (s.type != "audio" && s.type != "video" && s.type != "data")) {
      *error = "stream without mid or type";
      return false;
    }
    s.mindex = R::number(R::member(entry, "mindex")).value_or(0);
    // A data line carries no RTP and keeps the defaults, pt -1 and ssrc 0.
    if (s.type != "data") {
      s.codec = shortText(entry, "codec");
      auto pt = R::number(R::member(entry, "pt"));
      auto ssrc = u32(R::member(entry, "ssrc"));
      if (!pt || *pt < 0 || *pt > 127 || !ssrc || *ssrc == 0) {
        *error = "stream without payload type or SSRC";
        return false;
      }
      s.pt = static_cast<int>(*pt);
      s.ssrc = *ssrc;
      // Optional, unlike ssrc: a missing or out-of-range value becomes 0 and does not fail the
      // join.
      s.flexfecSsrc = u32(R::member(entry, "flexfecSsrc")).value_or(0);
    }
    out->push_back(std::move(s));
  }
  return true;
}

}  // namespace

std::optional<PrunedJoin> RoomdPrunedReader::readJoin(const Json::Value& message, std::string* error) {
  std::string ignored;
  // Lets the code below and readStreams write a reason without testing for a null pointer each
  // time.
  if (!error) error = &ignored;
  PrunedJoin join;
  join.transaction = shortText(message, "transaction");
  const Json::Value& body = R::member(message, "body");
  join.appId = shortText(body, "appId");
  join.roomName = shortText(body, "roomName");
  join.display = shortText(body, "display");
  auto user = R::number(R::member(body, "userId"));
  if (join.transaction.empty() || join.appId.empty() || join.roomName.empty() || !user) {
    *error = "join parameters incorrect";
    return std::nullopt;
  }
  join.userId = *user;
  const Json::Value& roomConfig = R::member(body, "roomConfig");
  join.videoCodec = shortText(roomConfig, "videoCodec");
  join.audioCodec = shortText(roomConfig, "audioCodec");
  std::string mode = shortText(roomConfig, "subscribeMode");
  // A missing or unknown mode falls back to 0, manual, and does not refuse the join.
  join.subscribeMode = mode == "auto" ? 1 : mode == "audio_auto" ? 2 : 0;
  const Json::Value& participants = R::member(body, "participants");
  if (!participants.isArray() || participants.empty() || participants.size() > kMaxParticipants) {
    *error = "participants missing";
    return std::nullopt;
  }
  for (const auto& entry : participants) {
    PrunedParticipant p;
    std::string ptype = shortText(entry, "ptype");
    if (ptype != "publisher" && ptype != "subscriber") {
      *error = "unknown participant type";
      return std::nullopt;
    }
    p.publisher = ptype == "publisher";
    // One entry per role: with the limit of two, a full join is one publisher and one subscriber,
    // in either order.
    for (const auto& other : join.participants) {
      if (other.publisher == p.publisher) {
        *error = "participant twice";
        return std::nullopt;
      }
    }
    p.encryptMode = shortText(entry, "encryptMode");
    if (p.encryptMode.empty()) p.encryptMode = "dtls";
    if (p.encryptMode != "dtls" && p.encryptMode != "sdes" && p.encryptMode != "none") {
      *error = "unknown encryption mode";
      return std::nullopt;
    }
    // The conversation number is kept only with the flag set and a value from 1 to 0x7fffffff,
    // which fits int32_t. Otherwise kcpConv stays unset and the join still goes on.
    if (flag(R::member(entry, "kcpDatachannel")).value_or(false)) {
      auto conv = R::number(R::member(entry, "kcpConv"));
      if (conv && *conv > 0 && *conv <= 0x7fffffff) p.kcpConv = static_cast<int32_t>(*conv);
    }
    const Json::Value& info = R::member(entry, "sdpInfo");
    p.iceUfrag = shortText(info, "clientIceUfrag");
    p.icePwd = shortText(info, "clientIcePwd");
    // ICE (RFC 8445 5.3): at least 4 and 22 characters.
    if (p.iceUfrag.size() < 4 || p.icePwd.size() < 22) {
      *error = "ICE credentials missing";
      return std::nullopt;
    }
    if (p.encryptMode == "dtls") {
      p.dtlsFingerprint = shortText(info, "clientDtlsFingerprint");
      p.dtlsHashing = shortText(info, "clientDtlsHashing");
      if (p.dtlsFingerprint.empty() || p.dtlsHashing.empty()) {
        *error = "DTLS fingerprint missing";
        return std::nullopt;
      }
    } else if (p.encryptMode == "sdes") {
      p.sdesKeyInfo = shortText(info, "clientSdesKeyInfo");
      p.sdesSuite = shortText(info, "clientSdesSuite");
      if (p.sdesKeyInfo.empty() || p.sdesSuite.empty()) {
        *error = "SDES key missing";
        return std::nullopt;
      }
    }
    if (!readStreams(R::member(info, "streams"), &p.streams, error)) return std::nullopt;
    // Added only once fully checked; the role comparison above looks at the participants stored so
    // far.
    join.participants.push_back(std::move(p));
  }
  return join;
}

std::string RoomdPrunedReader::withoutPrefix(const std::string& bytes) {
  // JSON text and "close" cannot start with a zero byte, so unprefixed text passes unchanged. The
  // second byte is dropped unread: 00 01 7b 7d gives "{}".
  if (bytes.size() >= 2 && bytes[0] == '\0') return bytes.substr(2);
  return bytes;
}

std::optional<DcText> RoomdPrunedReader::readText(const std::string& bytes) {
  std::string text = withoutPrefix(bytes);
  // Measured without the prefix, so a prefixed message may have 65538 bytes in all.
  if (text.size() > kMaxText) return std::nullopt;
  DcText out;
  // Must come before parsing, which would refuse this bare word.
  if (text == "close") {
    out.type = "close";
    return out;
  }
  auto message = R::parseObject(text);
  if (!message) return std::nullopt;
  out.type = shortText(*message, "type");
  if (out.type.empty()) return std::nullopt;
  const Json::Value& data = R::member(*message, "data");
  out.event = shortText(data, "event");
  if (auto to = R::number(R::member(*message, "to"))) out.to = *to;
  if (out.type == "MRTC_CLIENT_SIGNAL") {
    out.transaction = shortText(data, "transaction");
    out.request = shortText(data, "request");
    if (auto h = R::number(R::member(data, "handle_id"))) out.handleId = *h;
    if (out.transaction.empty() || out.request.empty()) return std::nullopt;
    // Lenient on purpose of the optional fields: nothing is refused here, a missing id becomes 0,
    // and an unset flag stays distinguishable from false.
    auto readStream = [](const Json::Value& s) {
      DcStream stream;
      stream.mid = shortText(s, "mid", kMaxMid);
      stream.type = shortText(s, "type");
      stream.feedMid = shortText(s, "feed_mid", kMaxMid);
      stream.feedId = R::number(R::member(s, "feed_id")).value_or(0);
      stream.receive = flag(R::member(s, "receive"));
      stream.pause = flag(R::member(s, "pause"));
      stream.sending = flag(R::member(s, "sending"));
      return stream;
    };
    const Json::Value& feeds = R::member(data, "feeds");
    if (feeds.isArray()) {
      if (feeds.size() > kMaxFeeds) return std::nullopt;
      for (const auto& f : feeds) {
        DcFeed feed;
        feed.id = R::number(R::member(f, "id")).value_or(0);
        const Json::Value& streams = R::member(f, "streams");
        if (streams.isArray()) {
          // The limit holds for each feed separately, and an excess refuses the whole text instead
          // of cutting the list.
          if (streams.size() > kMaxStreams) return std::nullopt;
          for (const auto& s : streams) feed.streams.push_back(readStream(s));
        }
        out.feeds.push_back(std::move(feed));
      }
    }
    const Json::Value& streams = R::member(data, "streams");
    if (streams.isArray()) {
      if (streams.size() > kMaxStreams) return std::nullopt;
      for (const auto& s : streams) out.streams.push_back(readStream(s));
    }
  }
  // Moved last, because data and the lists read above are references into this object.
  out.message = std::move(*message);
  return out;
}

}  // namespace roomd
