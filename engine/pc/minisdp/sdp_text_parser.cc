#include "engine/pc/minisdp/sdp_text_parser.h"

#include <cstring>

namespace webrtc {
namespace {

constexpr int64_t kDecimalCap = int64_t{1} << 40;

int64_t DecimalValue(std::string_view text) { return SdpDecimalValue(text); }

bool InRange(int64_t value, int64_t limit) { return value >= 0 && value < limit; }

std::string Str(std::string_view v) { return std::string(v); }

}  // namespace

int64_t SdpDecimalValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kDecimalCap)
      value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

std::vector<std::string_view> SplitString(const char* bytes, size_t length, char separator) {
  std::vector<std::string_view> tokens;
  if (length == 0)
    return tokens;
  size_t i = 0;
  if (bytes[0] == separator) {
    tokens.emplace_back(bytes, 0);
    while (i < length && bytes[i] == separator)
      ++i;
  }
  while (i < length) {
    size_t start = i;
    while (i < length && bytes[i] != separator)
      ++i;
    tokens.emplace_back(bytes + start, i - start);
    while (i < length && bytes[i] == separator)
      ++i;
  }
  return tokens;
}

std::vector<std::string_view> SplitString(std::string_view text, char separator) {
  return SplitString(text.data(), text.size(), separator);
}

std::pair<std::string_view, std::optional<size_t>> SplitOnce(const char* bytes, size_t length,
                                                             char character) {
  const void* hit = length ? std::memchr(bytes, character, length) : nullptr;
  if (!hit)
    return {std::string_view(bytes, length), std::nullopt};
  size_t at = static_cast<const char*>(hit) - bytes;
  return {std::string_view(bytes, at), at + 1};
}

SdpTextParser::SdpTextParser(const char* text, size_t length)
    : text_(text), length_(text ? length : 0) {}

bool SdpTextParser::Parse() {
  session_ = std::make_shared<SdpSession>();
  media_.reset();
  media_counter_ = 0;
  line_counter_ = 0;
  size_t pos = 0;
  while (pos < length_) {
    size_t end = pos;
    while (end < length_ && text_[end] != '\r' && text_[end] != '\n')
      ++end;
    ++line_counter_;
    if (!HandleLine(std::string_view(text_ + pos, end - pos)))
      return false;
    pos = end;
    while (pos < length_ && (text_[pos] == '\r' || text_[pos] == '\n'))
      ++pos;
  }
  FileMedia();
  return true;
}

bool SdpTextParser::Fail(int code, const std::string& message) {
  error_code_ = code;
  error_text_ = message + ", line " + std::to_string(line_counter_);
  return false;
}

bool SdpTextParser::HandleLine(std::string_view line) {
  std::string_view content = line.size() >= 3 ? line.substr(2) : std::string_view();
  char first = line.empty() ? '\0' : line[0];
  switch (first) {
    case 'a':
      return HandleAttribute(line, content);
    case 'c':
      return HandleConnection(content);
    case 'i':
      session_->session_info = Str(content);
      return true;
    case 'm':
      return HandleMedia(content);
    case 'o':
      return HandleOrigin(content);
    case 's':
      session_->session_name = Str(content);
      return true;
    case 'b': case 'e': case 'k': case 'p': case 'r': case 't': case 'u': case 'v': case 'z':
      return true;
    default:
      return Fail(kUnknownLine, "unknown line");
  }
}

bool SdpTextParser::HandleOrigin(std::string_view content) {
  auto tokens = SplitString(content, ' ');
  if (tokens.size() != 6)
    return Fail(kFormatError, "format error");
  session_->user_name = Str(tokens[0]);
  session_->session_id = Str(tokens[1]);
  session_->session_version = Str(tokens[2]);
  if (tokens[4] == "IP4")
    session_->ipv6 = 0;
  else if (tokens[4] == "IP6")
    session_->ipv6 = 1;
  else
    return Fail(kParamError, "param error");
  return true;
}

bool SdpTextParser::HandleConnection(std::string_view content) {
  auto tokens = SplitString(content, ' ');
  int32_t ipv6;
  if (tokens.size() >= 2 && tokens[1] == "IP4")
    ipv6 = 0;
  else if (tokens.size() >= 2 && tokens[1] == "IP6")
    ipv6 = 1;
  else
    return Fail(kParamError, "param error");
  if (media_) {
    media_->ipv6 = ipv6;
  } else if (ipv6 != session_->ipv6) {
    return Fail(kParamError, "addr type conflict");
  }
  return true;
}

bool SdpTextParser::HandleMedia(std::string_view content) {
  auto tokens = SplitString(content, ' ');
  if (tokens.size() < 4)
    return Fail(kFormatError, "format error");
  int32_t kind;
  if (tokens[0] == "audio")
    kind = kSdpAudio;
  else if (tokens[0] == "video")
    kind = kSdpVideo;
  else if (tokens[0] == "application")
    kind = kSdpApplication;
  else
    return Fail(kParamError, "media type not supported");
  FileMedia();
  media_ = std::make_shared<SdpMedia>();
  media_->kind = kind;
  media_->port = static_cast<uint16_t>(DecimalValue(tokens[1]));
  media_->protocol = Str(tokens[2]);
  if (kind == kSdpApplication)
    media_->app_format = Str(tokens[3]);
  return true;
}

void SdpTextParser::FileMedia() {
  if (!media_)
    return;
  // RTX codecs name what they repair in fmtp apt; link them so the writer prints them.
  std::map<uint8_t, uint8_t> pairs;
  for (const auto& [pt, codec] : media_->codecs) {
    if (codec->name != "rtx")
      continue;
    auto apt = codec->fmtp.find("apt");
    if (apt != codec->fmtp.end() && InRange(DecimalValue(apt->second), 256))
      pairs[pt] = static_cast<uint8_t>(DecimalValue(apt->second));
  }
  media_->PairRtxCodecs(pairs);

  std::string key = media_->mid;
  if (key.empty())
    key = std::to_string(media_counter_++);
  while (session_->media.count(key))
    key = std::to_string(media_counter_++);
  session_->media.emplace(key, media_);
  media_.reset();
}

bool SdpTextParser::HandleAttribute(std::string_view line, std::string_view content) {
  auto [name, after] = SplitOnce(content.data(), content.size(), ':');
  std::string_view value = after ? content.substr(*after) : std::string_view();
  bool handled = media_ ? HandleMediaAttribute(name, value) : HandleSessionAttribute(name, value);
  if (!handled)
    return Fail(kParamError, Str(line) + ": param error");
  return true;
}

bool SdpTextParser::HandleSessionAttribute(std::string_view name, std::string_view value) {
  if (name == "group") {
    auto tokens = SplitString(value, ' ');
    for (size_t i = 1; i < tokens.size(); ++i)
      session_->bundle_mids.push_back(Str(tokens[i]));
    return true;
  }
  session_->SetAttribute(Str(name), Str(value));
  return true;
}

bool SdpTextParser::HandleMediaAttribute(std::string_view name, std::string_view value) {
  SdpMedia& m = *media_;
  if (name == "ice-ufrag") {
    m.ice_ufrag = Str(value);
  } else if (name == "ice-pwd") {
    m.ice_pwd = Str(value);
  } else if (name == "ice-options") {
    m.ice_options = Str(value);
  } else if (name == "fingerprint") {
    auto tokens = SplitString(value, ' ');
    m.fingerprint_algorithm = tokens.empty() ? std::string() : Str(tokens[0]);
    if (tokens.size() > 1)
      m.fingerprint_value = Str(tokens[1]);
  } else if (name == "setup") {
    if (value == "actpass")
      m.setup = kSdpActpass;
    else if (value == "active")
      m.setup = kSdpActive;
    else if (value == "passive")
      m.setup = kSdpPassive;
    else
      return false;
  } else if (name == "mid") {
    m.mid = Str(value);
  } else if (name == "extmap") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() != 2)
      return false;
    int64_t id = DecimalValue(tokens[0]);
    if (!InRange(id, 256))
      return false;
    m.extmaps.emplace(static_cast<uint8_t>(id), Str(tokens[1]));
  } else if (name == "sendrecv") {
    m.direction = kSdpSendRecv;
  } else if (name == "sendonly") {
    m.direction = kSdpSendOnly;
  } else if (name == "recvonly") {
    m.direction = kSdpRecvOnly;
  } else if (name == "inactive") {
    m.direction = kSdpInactive;
  } else if (name == "rtpmap") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() != 2)
      return false;
    int64_t pt = DecimalValue(tokens[0]);
    auto parts = SplitString(tokens[1], '/');
    if (!InRange(pt, 256) || parts.size() < 2)
      return false;
    auto codec = std::make_shared<SdpCodec>();
    codec->payload_type = static_cast<uint8_t>(pt);
    codec->name = Str(parts[0]);
    codec->clock_rate = static_cast<int32_t>(DecimalValue(parts[1]));
    if (parts.size() > 2)
      codec->channels = static_cast<uint16_t>(DecimalValue(parts[2]));
    m.codecs.emplace(codec->payload_type, codec);
  } else if (name == "rtcp-fb") {
    auto [pt_text, after] = SplitOnce(value.data(), value.size(), ' ');
    if (!after)
      return false;
    if (pt_text.empty() || pt_text[0] < '0' || pt_text[0] > '9')
      return true;
    int64_t pt = DecimalValue(pt_text);
    if (!InRange(pt, 256))
      return false;
    auto codec = m.codecs.find(static_cast<uint8_t>(pt));
    if (codec == m.codecs.end())
      return false;
    codec->second->rtcp_fbs.insert(Str(value.substr(*after)));
  } else if (name == "fmtp") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() != 2)
      return false;
    int64_t pt = DecimalValue(tokens[0]);
    if (!InRange(pt, 256))
      return false;
    auto codec = m.codecs.find(static_cast<uint8_t>(pt));
    if (codec == m.codecs.end())
      return false;
    for (std::string_view part : SplitString(tokens[1], ';')) {
      auto [key, eq] = SplitOnce(part.data(), part.size(), '=');
      codec->second->AddFmtp(Str(key), eq ? Str(part.substr(*eq)) : std::string());
    }
  } else if (name == "ssrc") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() < 2)
      return false;
    int64_t ssrc64 = DecimalValue(tokens[0]);
    if (!InRange(ssrc64, int64_t{1} << 32))
      return false;
    uint32_t ssrc = static_cast<uint32_t>(ssrc64);
    std::shared_ptr<SdpSsrc> record;
    for (const auto& r : m.ssrcs) {
      if (r->ssrc == ssrc) {
        record = r;
        break;
      }
      if (r->fid_ssrc == ssrc || r->fec_ssrc == ssrc)
        return true;  // Partners carry copies of the primary's attributes.
    }
    if (!record) {
      record = std::make_shared<SdpSsrc>();
      record->ssrc = ssrc;
      m.ssrcs.push_back(record);
    }
    auto [key, colon] = SplitOnce(tokens[1].data(), tokens[1].size(), ':');
    record->SetAttribute(Str(key), colon ? Str(tokens[1].substr(*colon)) : std::string());
  } else if (name == "candidate") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() < 6)
      return false;
    int64_t port = DecimalValue(tokens[5]);
    if (!InRange(port, 65536))
      return false;
    SdpCandidate candidate;
    candidate.address = Str(tokens[4]);
    candidate.port = static_cast<uint16_t>(port);
    candidate.transport = tokens[2] == "udp" ? 0 : tokens[2] == "tcp" ? 1 : 2;
    m.candidates.push_back(std::move(candidate));
  } else if (name == "msid") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() < 2)
      return false;
    m.msid_stream = Str(tokens[0]);
    m.msid_track = Str(tokens[1]);
  } else if (name == "ssrc-group") {
    auto tokens = SplitString(value, ' ');
    if (tokens.size() < 3)
      return false;
    uint32_t primary = static_cast<uint32_t>(DecimalValue(tokens[1]));
    uint32_t secondary = static_cast<uint32_t>(DecimalValue(tokens[2]));
    std::shared_ptr<SdpSsrc> record;
    for (const auto& r : m.ssrcs) {
      if (r->ssrc == primary) {
        record = r;
        break;
      }
    }
    if (!record) {
      record = std::make_shared<SdpSsrc>();
      record->ssrc = primary;
      m.ssrcs.push_back(record);
    }
    if (tokens[0] == "FID")
      record->fid_ssrc = secondary;
    else if (tokens[0] == "FEC-FR")
      record->fec_ssrc = secondary;
  } else {
    m.SetAttribute(Str(name), Str(value));
  }
  return true;
}

}  // namespace webrtc
