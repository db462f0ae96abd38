/*
 * Expands a compact binary session description, bare or wrapped in a STUN message, into SDP text
 * and the fields of the caller's info struct. Decode reads strictly forward: header, sections, ICE
 * and fingerprint strings, trailer, then the optional extension block. Because credentials, RTX
 * pairs and extra candidates arrive after the sections they belong to, they are collected in
 * members and joined by CompleteSections before the text is written. Decode does not clear those
 * collections, so a decoder object serves one message, and DecodeMiniSdp makes a new one each
 * time.
 */
#include "engine/pc/minisdp/minisdp_decoder.h"

#include <cstring>

#include "engine/pc/minisdp/minisdp_format.h"
#include "engine/pc/minisdp/minisdp_stun.h"
#include "engine/pc/minisdp/sdp_text_writer.h"

namespace webrtc {
namespace {

// Given to every video codec except rtx as a starting point; ApplyVideoParameters may replace the
// H264 profile later.
constexpr const char* kH264Params[][2] = {
    {"level-asymmetry-allowed", "1"}, {"packetization-mode", "1"}, {"profile-level-id", "42e01f"}};

// Accepts both the standard and the URL-safe alphabet. Padding and other characters give -1, which
// ends the caller's loop.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+' || c == '-')
    return 62;
  if (c == '/' || c == '_')
    return 63;
  return -1;
}

// profile-level-id (RFC 6184) from the base64 SPS of sprop-parameter-sets: the three bytes after the
// NAL header. Empty when the text is not an SPS.
std::string ProfileLevelIdFromSps(const std::string& sps) {
  uint8_t bytes[6];
  size_t n = 0;
  uint32_t bits = 0;
  int bit_count = 0;
  // Eight characters hold six bytes, more than the four needed. "Z0LgHw" decodes to 67 42 e0 1f:
  // the low five bits of 0x67 are 7, the NAL type of an SPS, so the result is "42e01f".
  for (size_t i = 0; i < sps.size() && i < 8 && n < sizeof(bytes); ++i) {
    int v = Base64Value(sps[i]);
    if (v < 0)
      break;
    // Older bits fall off the top of the 32-bit word; only the newest bit_count bits are still
    // needed.
    bits = bits << 6 | static_cast<uint32_t>(v);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes[n++] = static_cast<uint8_t>(bits >> bit_count);
    }
  }
  if (n < 4 || (bytes[0] & 0x1F) != 7)
    return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 1; i <= 3; ++i) {
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 15];
  }
  return id;
}

bool ReadString16(MiniSdpByteReader& in, std::string* s) {
  uint16_t n;
  return in.Read16(&n) && in.ReadString(n, s);
}

bool ReadString8(MiniSdpByteReader& in, std::string* s) {
  uint8_t n;
  return in.Read8(&n) && in.ReadString(n, s);
}

bool CarriesAddress(const std::string& address) {
  return !address.empty() && address != "0.0.0.0";
}

}  // namespace

bool IsMiniSdp(const uint8_t* data, size_t length) {
  // The STUN form is tried first; a bare message is known by its four magic bytes, which Decode
  // does not compare again.
  uint16_t attribute = 0;
  if (FindMiniSdpStunAttribute(data, length, &attribute) && attribute == STUN_ATTR_MINISDP)
    return true;
  return data && length >= 4 && std::memcmp(data, kMiniSdpMagic, 4) == 0;
}

int32_t DecodeMiniSdp(const uint8_t* data, size_t length, QlvOfferInfo* info) {
  if (!info)
    return kMiniSdpMalformed;
  uint8_t scratch[MINISDP_MAX_SIZE];
  MiniSdpStunInfo stun;
  // The wrapped payload is copied into scratch, which lives until the decode below has returned.
  // Without a compact SDP attribute the input is decoded as a bare message.
  int32_t payload = MiniSdpUnwrapStun(scratch, sizeof(scratch), data, length, &stun);
  if (payload > 0 && stun.attribute_type == STUN_ATTR_MINISDP) {
    info->stun_mask = stun.mask;
    if (static_cast<size_t>(payload) < kMiniSdpHeaderSize)
      return kMiniSdpMalformed;
    // On success the result is the number of bytes consumed, counted here within the unwrapped
    // payload and not within the STUN message.
    return MiniSdpDecoder(info).Decode(scratch, static_cast<size_t>(payload));
  }
  if (!data || length < kMiniSdpHeaderSize)
    return kMiniSdpMalformed;
  return MiniSdpDecoder(info).Decode(data, length);
}

int32_t MiniSdpDecoder::Decode(const uint8_t* data, size_t length) {
  if (!data || length < kMiniSdpHeaderSize)
    return kMiniSdpMalformed;
  MiniSdpByteReader in(data, length);
  session_ = std::make_shared<SdpSession>();

  // Offsets used in the header: 4 version, 5 and 6 a value, 7 flags, 8 and 9 port, 10 the address,
  // 26 and 27 transaction id, 28 the second flag byte. The address field has 16 bytes, enough for
  // IPv6.
  const uint8_t* h = data;
  in.Skip(kMiniSdpHeaderSize);
  flags_ = h[7];
  const uint8_t flags2 = h[28];
  info_->type = flags2 >> kMiniSdpTypeShift;
  session_->version = h[4];
  ipv6_ = (flags_ & kMiniSdpFlagIpv6) != 0;
  session_->ipv6 = ipv6_ ? 1 : 0;
  // Two-bit codes index these tables, so the mask with 3 keeps them in range. The spare code 3
  // reads as sendrecv here and as actpass for the setup role.
  static const int32_t kDirections[] = {kSdpSendOnly, kSdpRecvOnly, kSdpSendRecv, kSdpSendRecv};
  direction_ = kDirections[(flags2 >> kMiniSdpDirectionShift) & 3];
  static const int32_t kSetups[] = {kSdpActpass, kSdpActive, kSdpPassive, kSdpActpass};
  setup_ = kSetups[(flags_ >> kMiniSdpSetupShift) & 3];
  if (!(flags_ & kMiniSdpFlagSessionIdNotOne))
    session_->session_id = "1";
  address_ = MiniSdpAddressText(h + 10, ipv6_);
  header_port_ = static_cast<uint16_t>(h[8] << 8 | h[9]);

  // Sections follow in this fixed order whatever the order of the bits, and each set bit stands
  // for one of them.
  for (uint8_t bit : {kMiniSdpHasVideo, kMiniSdpHasAudio, kMiniSdpHasData}) {
    if ((flags2 & bit) && in.remaining() > 0 && !ReadSection(in))
      return kMiniSdpMalformed;
  }

  std::string ice_ufrag, ice_pwd, path, fingerprint, composite;
  uint32_t path_length;
  // The path has a 32-bit length and the other strings a 16-bit one. The order of these reads is
  // the wire order, so it must not change.
  if (!ReadString16(in, &ice_ufrag) || !ReadString16(in, &ice_pwd) || !in.Read32(&path_length) ||
      path_length >= 0x80000000u || !in.ReadString(path_length, &path) ||
      !ReadString16(in, &fingerprint) || !ReadString16(in, &composite)) {
    return kMiniSdpMalformed;
  }
  info_->composite = composite;

  if (in.remaining() < kMiniSdpTrailerSize)
    return kMiniSdpMalformed;
  const size_t trailer = in.position();
  const uint8_t* t = data + trailer;
  // The trailer holds four big-endian ports (0 to 7), a tag (8), flags (9), a little-endian word
  // (10) and this little-endian check word (12). The check covers everything from the start of the
  // message up to the check word itself.
  uint32_t check = uint32_t{t[12]} | uint32_t{t[13]} << 8 | uint32_t{t[14]} << 16 |
                   uint32_t{t[15]} << 24;
  if (info_->use_check_word && check != XorFold32(data, trailer + 12))
    return kMiniSdpBadCheckWord;
  in.Skip(kMiniSdpTrailerSize);
  if (CarriesAddress(address_)) {
    // Up to four more ports on the header's address, ended by the first zero. Each becomes a
    // candidate of every section, with transport 0 as for the UDP candidates of the extension
    // block.
    for (int slot = 0; slot < 4; ++slot) {
      uint16_t port = static_cast<uint16_t>(t[2 * slot] << 8 | t[2 * slot + 1]);
      if (port == 0)
        break;
      for (auto& media : sections_)
        media->candidates.push_back(SdpCandidate{address_, port, 0});
    }
  }
  info_->trailer_tag = t[8];
  const uint8_t trailer_flags = t[9];
  info_->trailer_word = static_cast<uint16_t>(t[10] | t[11] << 8);
  // -1 tells the caller that the field was not carried. When present it takes four bytes, of which
  // only the lowest bit of the first is used.
  info_->optional_flag = -1;
  if ((trailer_flags & kMiniSdpTrailerOptional) && in.remaining() > 0) {
    info_->optional_flag = in.current()[0] & 1;
    if (!in.Skip(4))
      return kMiniSdpMalformed;
  }
  // An extension block is expected only if the flags hold something besides the optional-field bit
  // alone. Otherwise bytes left here are not read and not counted in the result.
  if (in.remaining() > 0 && trailer_flags != 0 && trailer_flags != kMiniSdpTrailerOptional &&
      !ReadExtensionBlock(in)) {
    return kMiniSdpMalformed;
  }

  // Has to follow the extension block, whose RTX groups, candidates and parameter sets it hands
  // out, and precede WriteSession, which turns the finished sections into text.
  CompleteSections(ice_ufrag, ice_pwd, fingerprint);
  info_->stream_url = "webrtc://" + path;
  info_->sdp = SdpTextWriter::WriteSession(*session_);
  info_->transaction_id = static_cast<uint16_t>(h[26] << 8 | h[27]);
  info_->header_value = static_cast<uint32_t>(h[5] << 8 | h[6]);
  info_->header_flag = (flags2 & kMiniSdpHeaderFlagClear) ? 0 : 1;
  info_->aac_blocks = (flags_ & kMiniSdpFlagNoAacBlocks) ? 0 : 1;
  // Replaces the bare string stored earlier with address:ufrag:string.
  info_->composite = address_ + ":" + ice_ufrag + ":" + composite;
  return static_cast<int32_t>(in.position());
}

bool MiniSdpDecoder::ReadSection(MiniSdpByteReader& in) {
  uint32_t ssrc, fec_ssrc;
  uint8_t kind_byte;
  if (!in.Read32(&ssrc) || !in.Read32(&fec_ssrc) || !in.Read8(&kind_byte))
    return false;
  // The low two bits are the kind and the upper six the number of codecs: 0x09 means kind 1 with
  // two codecs.
  const uint8_t kind = kind_byte & 3;
  if (kind > kMiniSdpData)
    return false;
  // One section per kind: a second one would be merged into, or shadowed by, the first.
  for (const auto& section : sections_) {
    if (section->kind == kind)
      return false;
  }
  auto media = std::make_shared<SdpMedia>();
  media->kind = kind;
  media->port = 9;
  media->ipv6 = ipv6_ ? 1 : 0;
  media->direction = direction_;
  // The header's own port becomes a candidate only when the flag asks for it, and it comes ahead
  // of those from the trailer and the extension block.
  if (CarriesAddress(address_) && (flags_ & kMiniSdpFlagCandidate))
    media->candidates.push_back(SdpCandidate{address_, header_port_, 0});
  if (!ReadCodecs(in, kind_byte >> 2, *media))
    return false;

  uint8_t extmap_count;
  // Checking the whole list here is what lets the loop ignore the results of its reads.
  if (!in.Read8(&extmap_count) || in.remaining() < size_t{extmap_count} * 2)
    return false;
  for (int i = 0; i < extmap_count; ++i) {
    uint8_t id, index;
    in.Read8(&id);
    in.Read8(&index);
    // Indexes missing from the table are passed over, so an unknown extension does not fail the
    // message.
    if (const std::string* uri = MiniSdpTables::Uri(index))
      media->extmaps.emplace(id, *uri);
  }
  // SSRC 0 means that the section has none. The label holds just the kind word for now;
  // CompleteSections builds the msid from it.
  if (ssrc != 0) {
    auto record = std::make_shared<SdpSsrc>();
    record->ssrc = ssrc;
    record->fec_ssrc = fec_ssrc;
    record->SetAttribute("label", MiniSdpTables::KindWord(kind));
    media->ssrcs.push_back(record);
  }
  sections_.push_back(std::move(media));
  return true;
}

bool MiniSdpDecoder::ReadCodecs(MiniSdpByteReader& in, uint8_t count, SdpMedia& media) {
  for (int i = 0; i < count; ++i) {
    // Bits 0 to 3 index the clock rate, 4 to 7 the name, 9 to 15 are the payload type and 30 to 31
    // the channels; the feedback and other flags use bits of their own. 0x8000DE21 reads as clock
    // index 1, name index 2, payload type 111 and 2 channels.
    uint32_t word;
    if (!in.Read32Le(&word))
      return false;
    const uint32_t name_index = (word >> 4) & 15;
    bool has_aac = false;
    uint8_t object = 0, config_length = 0;
    uint16_t aac_flags = 0;
    std::string config;
    // The AAC block must be consumed before an unknown codec can be skipped below, or the next
    // codec word would be read from the middle of it.
    if (!(flags_ & kMiniSdpFlagNoAacBlocks) && (name_index == 1 || name_index == 2)) {
      if (!in.Read8(&object) || !in.Read8(&config_length) || !in.Read16Le(&aac_flags) ||
          !in.ReadString(config_length, &config)) {
        return false;
      }
      has_aac = true;
    }
    const char* name = MiniSdpTables::CodecName(name_index);
    auto clock_rate = MiniSdpTables::ClockRate(word & 15);
    // An unknown name or clock index drops this codec only; the rest of the section is still read.
    if (!name || !clock_rate)
      continue;
    auto codec = std::make_shared<SdpCodec>();
    codec->name = name;
    codec->payload_type = static_cast<uint8_t>((word >> 9) & 0x7F);
    codec->channels = static_cast<uint16_t>(word >> 30);
    codec->clock_rate = *clock_rate;
    if (word & kCodecWordNack)
      codec->rtcp_fbs.insert("nack");
    if (word & kCodecWordTransportCc)
      codec->rtcp_fbs.insert("transport-cc");
    if (word & kCodecWordRemb)
      codec->rtcp_fbs.insert("goog-remb");
    if (word & kCodecWordRrtr)
      codec->rtcp_fbs.insert("rrtr");
    if (word & kCodecWordBFrames)
      codec->AddFmtp("bframe-enabled", "1");
    if (codec->name != "rtx") {
      if (media.kind == kSdpVideo) {
        for (const auto& [key, value] : kH264Params)
          codec->AddFmtp(key, value);
      } else if (media.kind == kSdpAudio && has_aac) {
        if (object)
          codec->AddFmtp("object", std::to_string(object));
        // One bit per setting: aac_flags 5 gives PS-enabled and stereo 1, SBR-enabled and cpresent
        // 0.
        codec->AddFmtp("PS-enabled", aac_flags & 1 ? "1" : "0");
        codec->AddFmtp("SBR-enabled", aac_flags & 2 ? "1" : "0");
        codec->AddFmtp("stereo", aac_flags & 4 ? "1" : "0");
        codec->AddFmtp("cpresent", aac_flags & 8 ? "1" : "0");
        if (!config.empty())
          codec->AddFmtp("config", config);
      } else if (media.kind == kSdpAudio && !(word & kCodecWordFlexfec)) {
        codec->AddFmtp("stereo", "1");
      }
    }
    media.codecs.emplace(codec->payload_type, codec);
  }
  return true;
}

bool MiniSdpDecoder::ReadExtensionBlock(MiniSdpByteReader& in) {
  uint8_t count, list_length;
  // The list between the two counts and the entries is stepped over unread.
  if (!in.Read8(&count) || !in.Read8(&list_length) || !in.Skip(list_length))
    return false;
  for (int i = 0; i < count && in.remaining() > 0; ++i) {
    if (in.remaining() < 2)
      return false;
    const uint8_t total = in.current()[0];
    const uint8_t type = in.current()[1];
    // The size of an entry includes its own two bytes of size and type, so a frame-size entry with
    // two 32-bit numbers has total 10. Anything below 2 would not move the loop forward.
    if (total < 2 || total > in.remaining())
      return false;
    // Each handler gets a reader limited to its entry and passed by value. It cannot run into the
    // next entry, and whatever it leaves unread is passed by Skip(total), which also steps over
    // unknown types.
    MiniSdpByteReader value(in.current() + 2, total - 2u);
    bool ok = true;
    switch (type) {
      case kMiniSdpExtRtx:
        ok = HandleRtx(value);
        break;
      case kMiniSdpExtTcpCandidates:
        ok = HandleCandidates(value, 1);
        break;
      case kMiniSdpExtUdpCandidates:
        ok = HandleCandidates(value, 0);
        break;
      case kMiniSdpExtParameterSets:
        ok = HandleParameterSets(value);
        break;
      case kMiniSdpExtFrameSize:
        ok = HandleFrameSize(value);
        break;
      case kMiniSdpExtString:
        ok = HandleExtString(value);
        break;
      default:
        break;
    }
    if (!ok)
      return false;
    in.Skip(total);
  }
  return true;
}

bool MiniSdpDecoder::HandleRtx(MiniSdpByteReader value) {
  // A record takes at least six bytes: kind, a 32-bit SSRC and the pair count.
  if (value.remaining() > 0 && value.remaining() < 6)
    return false;
  while (value.remaining() > 0) {
    uint8_t kind, pairs;
    uint32_t ssrc;
    if (!value.Read8(&kind) || !value.Read32(&ssrc) || !value.Read8(&pairs) ||
        value.remaining() < size_t{pairs} * 2) {
      return false;
    }
    // Records of the same kind are merged: the first one supplies the SSRC, and later ones only
    // add pairs.
    auto [group, inserted] = rtx_groups_.try_emplace(kind);
    if (inserted)
      group->second.ssrc = ssrc;
    for (int i = 0; i < pairs; ++i) {
      uint8_t rtx, apt;
      value.Read8(&rtx);
      value.Read8(&apt);
      group->second.pairs.emplace(rtx, apt);
    }
    if (value.remaining() > 0 && value.remaining() < 6)
      return false;
  }
  return true;
}

bool MiniSdpDecoder::HandleCandidates(MiniSdpByteReader value, int32_t transport) {
  uint8_t count, family;
  if (!value.Read8(&count) || !value.Read8(&family) || family > 1)
    return false;
  // Family 0 is a 4-byte IPv4 address, 1 a 16-byte IPv6 one. All ports of the entry share that
  // address.
  const size_t address_size = family == 1 ? 16 : 4;
  if (value.remaining() < address_size)
    return false;
  CandidateRecord record;
  record.address = MiniSdpAddressText(value.current(), family == 1);
  record.transport = transport;
  value.Skip(address_size);
  for (int i = 0; i < count; ++i) {
    uint16_t port;
    if (!value.Read16(&port))
      return false;
    record.ports.push_back(port);
  }
  candidates_.push_back(std::move(record));
  return true;
}

bool MiniSdpDecoder::HandleParameterSets(MiniSdpByteReader value) {
  static const char* const kH264[] = {"sprop-parameter-sets"};
  static const char* const kH265[] = {"sprop-sps", "sprop-pps", "sprop-vps"};
  while (value.remaining() >= 2) {
    uint8_t code;
    value.Read8(&code);
    // The layout behind other codes is not known, so reading stops here, keeping the sets already
    // found.
    if (code >= 2)
      return true;
    std::string strings[3];
    // Code 0 carries two H.264 strings, joined with a comma; code 1 carries three for H.265 in the
    // order SPS, PPS, VPS.
    const int count = code == 0 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      if (!ReadString8(value, &strings[i]))
        return false;
    }
    // Empty strings stand for parameter sets the sender did not have.
    if (code == 0 && !(strings[0].empty() && strings[1].empty()))
      parameter_sets_[kH264[0]] = strings[0] + "," + strings[1];
    for (int i = 0; code == 1 && i < 3; ++i) {
      if (!strings[i].empty())
        parameter_sets_[kH265[i]] = strings[i];
    }
  }
  return true;
}

bool MiniSdpDecoder::HandleFrameSize(MiniSdpByteReader value) {
  if (!value.Read32(&width_) || !value.Read32(&height_))
    return false;
  has_frame_size_ = true;
  return true;
}

bool MiniSdpDecoder::HandleExtString(MiniSdpByteReader value) {
  uint8_t n;
  std::string text;
  uint32_t number;
  // Text and number are stored only after all the reads have succeeded, so a short entry leaves
  // info_ unchanged.
  if (!value.Read8(&n) || n > 8 || !value.ReadString(n, &text) || !value.Read32(&number))
    return false;
  info_->ext_string = text;
  info_->ext_number = number;
  return true;
}

void MiniSdpDecoder::CompleteSections(const std::string& ice_ufrag, const std::string& ice_pwd,
                                      const std::string& fingerprint) {
  int number = 0;
  for (auto& media : sections_) {
    if (media->kind == kSdpApplication) {
      media->app_format = "webrtc-datachannel";
      media->protocol = "UDP/DTLS/SCTP";
      media->direction = kSdpDirectionUnset;
    } else {
      media->protocol = (flags_ & kMiniSdpFlagSavpf) ? "UDP/TLS/RTP/SAVPF" : "RTP/AVPF";
    }
    // Without the flag, mids count up in section order, so video followed by audio gives "0" and
    // "1".
    media->mid = (flags_ & kMiniSdpFlagKindMids) ? MiniSdpTables::KindWord(media->kind)
                                                  : std::to_string(number++);
    auto group = rtx_groups_.find(static_cast<uint8_t>(media->kind));
    if (group != rtx_groups_.end()) {
      if (!media->ssrcs.empty())
        media->ssrcs.front()->fid_ssrc = group->second.ssrc;
      // Pairs apply also to a section without SSRCs (a receive-only offer has none).
      media->PairRtxCodecs(group->second.pairs);
    }
    media->ice_ufrag = ice_ufrag;
    media->ice_pwd = ice_pwd;
    media->setup = setup_;
    for (auto& record : media->ssrcs) {
      // Read before it is overwritten. With ufrag "ab" and label "audio", msid becomes "ab
      // ab_audio", mslabel "ab" and label "ab_audio".
      std::string label = record->GetAttribute("label");
      record->SetAttribute("cname", ice_ufrag);
      if (!label.empty()) {
        record->SetAttribute("msid", ice_ufrag + " " + ice_ufrag + "_" + label);
        record->SetAttribute("mslabel", ice_ufrag);
        record->SetAttribute("label", ice_ufrag + "_" + label);
      }
    }
    session_->bundle_mids.push_back(media->mid);
    // The session shares this section object, so the fingerprint, candidates and video parameters
    // added below still reach the written text.
    session_->media.emplace(media->mid, media);
    // Splits "algorithm value" at the first space. Without a space both fields keep their initial
    // values.
    size_t space = fingerprint.find(' ');
    if (space != std::string::npos) {
      media->fingerprint_algorithm = fingerprint.substr(0, space);
      media->fingerprint_value = fingerprint.substr(space + 1);
    }
    for (const auto& record : candidates_) {
      // An unspecified address gives the peer nothing to connect to, so its ports are left out.
      if (record.address.empty() || record.address == "::" || record.address == "0.0.0.0")
        continue;
      for (uint16_t port : record.ports)
        media->candidates.push_back(SdpCandidate{record.address, port, record.transport});
    }
    if (media->kind == kSdpVideo)
      ApplyVideoParameters(*media);
  }
}

void MiniSdpDecoder::ApplyVideoParameters(SdpMedia& media) const {
  // With neither a frame size nor parameter sets, the codecs keep the values ReadCodecs gave them.
  if (!has_frame_size_ && parameter_sets_.empty())
    return;
  for (auto& [pt, codec] : media.codecs) {
    if (has_frame_size_) {
      // The size goes to every codec of the section, rtx included, and is written as a signed
      // 32-bit number.
      codec->fmtp["Width"] = std::to_string(static_cast<int32_t>(width_));
      codec->fmtp["Height"] = std::to_string(static_cast<int32_t>(height_));
    }
    if (codec->name == "H264") {
      auto sprop = parameter_sets_.find("sprop-parameter-sets");
      if (sprop != parameter_sets_.end()) {
        codec->fmtp[sprop->first] = sprop->second;
        // The carried SPS names the real profile; the default one above is only a guess.
        std::string profile = ProfileLevelIdFromSps(sprop->second.substr(0, sprop->second.find(',')));
        if (!profile.empty())
          codec->fmtp["profile-level-id"] = profile;
      }
    } else if (codec->name == "H265") {
      for (const char* name : {"sprop-sps", "sprop-pps", "sprop-vps"}) {
        auto it = parameter_sets_.find(name);
        if (it != parameter_sets_.end())
          codec->fmtp[name] = it->second;
      }
    }
  }
}

}  // namespace webrtc
