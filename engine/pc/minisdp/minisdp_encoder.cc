/*
 * Turns an offer's SDP text and signalling values into one compact binary message, optionally
 * wrapped in a STUN attribute. An encoder object serves one message: the SDP is parsed, each media
 * section is written to a section buffer, and what the fixed layout cannot hold is gathered in
 * maps along the way. Header bits are also collected during that walk, so the header is copied out
 * last, when everything is assembled and measured. Extension entries can be built only after all
 * sections have been visited. Positive results are byte counts; failures come back as the kMiniSdp
 * error codes.
 */
#include "engine/pc/minisdp/minisdp_encoder.h"

#include <algorithm>
#include <cstring>

#include "engine/pc/minisdp/minisdp_format.h"
#include "engine/pc/minisdp/minisdp_stun.h"
#include "engine/pc/minisdp/sdp_text_parser.h"

namespace webrtc {
namespace {

// An entry's length byte also counts itself and the type byte, so 253 + 2 = 255 is the largest it
// can state.
constexpr size_t kMaxEntryValue = 253;
// The codec count shares a byte with the two-bit media kind, which leaves six bits: 63 at most.
constexpr size_t kMaxCodecs = 63;

bool NonZeroNumber(const std::string& text) { return SdpDecimalValue(text) != 0; }

// Strips tabs and carriage returns from both ends only; spaces and inner characters stay. An
// extension URI has to match its table entry, which stray line-end characters would prevent.
std::string TrimTabsAndCr(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && (s[begin] == '\t' || s[begin] == '\r'))
    ++begin;
  while (end > begin && (s[end - 1] == '\t' || s[end - 1] == '\r'))
    --end;
  return s.substr(begin, end - begin);
}

// Gives an empty path for a URL of eight characters or fewer. The size sum in Finish and the
// writer in WriteStrings both call this, so they agree on the length.
std::string StreamPath(const std::string& url) {
  return url.size() > 8 ? url.substr(kMiniSdpStreamUrlPrefix) : std::string();
}

}  // namespace

int32_t EncodeMiniSdpPayload(const QlvOfferInfo& info, uint8_t* output, size_t capacity) {
  if (info.stream_url.size() > kMiniSdpMaxStreamUrl)
    return kMiniSdpUrlTooLong;
  // Encode returns the size the message needs even when it does not fit, and writes nothing in
  // that case. Zero is left to mean that the SDP text did not parse.
  size_t size = MiniSdpEncoder(info, output, capacity).Encode();
  if (size == 0)
    return kMiniSdpMalformed;
  if (size > capacity || size > MINISDP_MAX_SIZE)
    return kMiniSdpNoSpace;
  return static_cast<int32_t>(size);
}

int32_t EncodeMiniSdp(const QlvOfferInfo& info, uint8_t* output, size_t capacity) {
  if (info.stun_message_type == 0)
    return EncodeMiniSdpPayload(info, output, capacity);
  // A STUN header takes 20 bytes and an attribute header 4, so a smaller buffer could not hold
  // even an empty payload.
  if (capacity < 24)
    return kMiniSdpNoSpace;
  // The bare message is built apart from the output because the wrapper needs its finished length,
  // and because `output` then receives only the wrapped form.
  uint8_t scratch[MINISDP_MAX_SIZE];
  int32_t size = EncodeMiniSdpPayload(info, scratch, sizeof(scratch));
  if (size < 0)
    return size;
  MiniSdpStunInfo stun;
  stun.message_type = info.stun_message_type;
  stun.attribute_type = STUN_ATTR_MINISDP;
  stun.mask = info.stun_mask;
  return MiniSdpWrapStun(scratch, static_cast<size_t>(size), output, capacity, stun);
}

// A null output counts as zero capacity, so Finish returns the needed size before it reaches the
// copy.
MiniSdpEncoder::MiniSdpEncoder(const QlvOfferInfo& info, uint8_t* output, size_t capacity)
    : info_(info), output_(output), capacity_(output ? capacity : 0) {}

size_t MiniSdpEncoder::Encode() {
  std::memcpy(header_, kMiniSdpMagic, 4);
  header_[5] = static_cast<uint8_t>(info_.header_value >> 8);
  header_[6] = static_cast<uint8_t>(info_.header_value);
  header_[26] = static_cast<uint8_t>(info_.transaction_id >> 8);
  header_[27] = static_cast<uint8_t>(info_.transaction_id);
  // The short form carries no media, so the SDP text is not parsed and may be empty. The header
  // fields filled above apply to both forms.
  if (info_.type == 2)
    return EncodeShortForm();

  SdpTextParser parser(info_.sdp.data(), info_.sdp.size());
  if (!parser.Parse())
    return 0;
  const SdpSession& session = *parser.session();
  ipv6_ = session.ipv6 == 1;
  header_[4] = static_cast<uint8_t>(session.version < 0 ? 0 : session.version);
  // Plain assignments to bytes 28 and 7 must come before the media loop, since WriteMedia adds its
  // bits to both and would lose them otherwise.
  header_[28] = static_cast<uint8_t>((info_.type & 3) << kMiniSdpTypeShift) |
                (info_.header_flag == 0 ? kMiniSdpHeaderFlagClear : 0);
  header_[7] = (ipv6_ ? kMiniSdpFlagIpv6 : 0) | (info_.aac_blocks == 0 ? kMiniSdpFlagNoAacBlocks : 0) |
               (session.session_id != "1" ? kMiniSdpFlagSessionIdNotOne : 0);

  for (const auto& [key, media] : session.media)
    WriteMedia(key, *media);
  // The RTX pairs, candidates and parameter sets come from all sections, so their entries wait
  // until the loop is done.
  BuildExtensionEntries();
  return Finish(sections_);
}

size_t MiniSdpEncoder::EncodeShortForm() {
  header_[7] = 0x03;
  header_[28] = 0x01;
  return Finish(sections_);
}

// Appends one section as two SSRCs, a kind and codec-count byte, the codecs, then the counted
// header extensions. Values that exist once per message, such as setup, direction and ICE
// credentials, go to the header or to members, where a later section replaces an earlier one.
void MiniSdpEncoder::WriteMedia(const std::string& key, const SdpMedia& media) {
  if (media.protocol == "UDP/TLS/RTP/SAVPF")
    header_[7] |= kMiniSdpFlagSavpf;
  if (key == "video" || key == "audio")
    header_[7] |= kMiniSdpFlagKindMids;
  TakeCandidates(media);

  switch (media.kind) {
    case kSdpVideo:
      header_[28] |= kMiniSdpHasVideo;
      break;
    case kSdpAudio:
      header_[28] |= kMiniSdpHasAudio;
      break;
    case kSdpApplication:
      header_[28] |= kMiniSdpHasData;
      break;
  }
  // A section without a direction (or setup) leaves the one of the sections before it: a data
  // section has none and must not turn a receive-only offer into a send-only one.
  int direction = -1;
  // Inactive shares the code of send-only, so the two cannot be told apart in the message.
  switch (media.direction) {
    case kSdpSendOnly:
    case kSdpInactive:
      direction = 0;
      break;
    case kSdpRecvOnly:
      direction = 1;
      break;
    case kSdpSendRecv:
      direction = 2;
      break;
  }
  // The old two bits are cleared first; or-ing alone would mix the directions of two sections, for
  // example 1 and 2 into 3.
  if (direction >= 0)
    header_[28] = (header_[28] & ~0x30) | (direction << kMiniSdpDirectionShift);
  if (media.setup >= kSdpActpass && media.setup <= kSdpPassive)
    header_[7] = (header_[7] & ~0x18) | ((media.setup - 1) << kMiniSdpSetupShift);

  ice_ufrag_ = media.ice_ufrag;
  ice_pwd_ = media.ice_pwd;
  // With both parts empty the joined text is a single space, length 1, so the size test keeps the
  // fingerprint of an earlier section.
  std::string fingerprint = media.fingerprint_algorithm + " " + media.fingerprint_value;
  if (fingerprint.size() >= 2)
    fingerprint_ = fingerprint;

  // Indexing creates the group even for a kind without RTX, so it may later be written with zero
  // pairs. Sections of the same kind share one group.
  RtxGroup& group = rtx_groups_[static_cast<uint8_t>(media.kind & 3)];
  if (!media.ssrcs.empty())
    group.ssrc = media.ssrcs.front()->fid_ssrc;

  // Only the first SSRC of a section travels; zeros fill the eight bytes when there is none, so
  // the layout stays fixed.
  const SdpSsrc* first = media.ssrcs.empty() ? nullptr : media.ssrcs.front().get();
  sections_.Put32(first ? first->ssrc : 0);
  sections_.Put32(first ? first->fec_ssrc : 0);
  // The codec count is known only after WriteCodecs has dropped what it cannot carry, so this byte
  // is reserved and filled in later. Five codecs of kind 1 give 1 | 5 << 2 = 21.
  size_t kind_position = sections_.size();
  sections_.Put8(0);
  size_t codecs = WriteCodecs(media);
  sections_.bytes()[kind_position] = static_cast<uint8_t>((media.kind & 3) | codecs << 2);

  size_t count_position = sections_.size();
  sections_.Put8(0);
  uint8_t count = 0;
  for (const auto& [id, uri] : media.extmaps) {
    // A URI missing from the table has no index to send and is left out. The count byte therefore
    // reflects the written pairs, not the size of the map.
    auto index = MiniSdpTables::UriIndex(TrimTabsAndCr(uri));
    if (!index || count == 255)
      continue;
    sections_.Put8(id);
    sections_.Put8(*index);
    ++count;
  }
  sections_.bytes()[count_position] = count;
}

// Spreads candidates over three places. The first UDP one goes into the header, up to four further
// ports of that address into the trailer, and the rest, like every TCP one, into sets that become
// extension entries. For one address with ports 5000 to 5005, 5000 is in the header, 5001 to 5004
// in the trailer and 5005 in an entry.
void MiniSdpEncoder::TakeCandidates(const SdpMedia& media) {
  for (const SdpCandidate& c : media.candidates) {
    if (c.transport == 1) {
      tcp_candidates_[c.address].insert(c.port);
      continue;
    }
    if (c.transport != 0)
      continue;
    header_[7] |= kMiniSdpFlagCandidate;
    if (!has_first_address_) {
      has_first_address_ = true;
      first_address_ = c.address;
      header_port_ = c.port;
      header_[8] = static_cast<uint8_t>(c.port >> 8);
      header_[9] = static_cast<uint8_t>(c.port);
      MiniSdpAddressToBytes(c.address, ipv6_, header_ + 10);
      continue;
    }
    if (c.address == first_address_) {
      if (c.port == header_port_ ||
          std::find(trailer_ports_, trailer_ports_ + extra_ports_, c.port) !=
              trailer_ports_ + extra_ports_) {
        continue;  // Bundled sections repeat the same candidates.
      }
      // Indexes 0 to 3 are filled here. With all four taken, control falls through to the set
      // below, which also absorbs repeats.
      if (extra_ports_ <= 3) {
        trailer_ports_[extra_ports_++] = c.port;
        continue;
      }
    }
    udp_candidates_[c.address].insert(c.port);
  }
}

// Writes one 32-bit word per codec that has both a name index and a clock-rate index, and returns
// how many were written. Also records RTX pairs and video parameters for the extension entries, so
// a codec skipped here contributes nothing to those either.
size_t MiniSdpEncoder::WriteCodecs(const SdpMedia& media) {
  auto carried = [](const SdpCodec& codec) {
    return MiniSdpTables::CodecIndex(codec.name) && MiniSdpTables::ClockRateIndex(codec.clock_rate);
  };
  // An RTX codec travels only with the codec it repairs: the decoder cannot link it otherwise.
  auto repairs_carried = [&](const SdpCodec& rtx) {
    auto apt = rtx.fmtp.find("apt");
    if (apt == rtx.fmtp.end())
      return false;
    int64_t pt = SdpDecimalValue(apt->second);
    // The map key is one byte, so without this range check 352 would wrap to 96 and match an
    // unrelated codec.
    if (pt < 0 || pt > 255)
      return false;
    auto primary = media.codecs.find(static_cast<uint8_t>(pt));
    return primary != media.codecs.end() && primary->second->name != "rtx" && carried(*primary->second);
  };

  const uint8_t kind = static_cast<uint8_t>(media.kind & 3);
  size_t written = 0;
  for (const auto& [pt, codec_ptr] : media.codecs) {
    const SdpCodec& codec = *codec_ptr;
    if (!carried(codec) || written == kMaxCodecs)
      continue;
    const bool rtx = codec.name == "rtx";
    if (rtx && !repairs_carried(codec))
      continue;
    // Bits 0 to 3 hold the clock-rate index, 4 to 8 the codec index, 9 to 15 the payload type and
    // 30 to 31 the channel count. Payload type 96 contributes 96 << 9 = 49152. The feedback and
    // feature flags are or-ed in afterwards.
    uint32_t word = *MiniSdpTables::ClockRateIndex(codec.clock_rate) |
                    uint32_t{*MiniSdpTables::CodecIndex(codec.name)} << 4 |
                    uint32_t{codec.payload_type & 0x7Fu} << 9 | uint32_t{codec.channels & 3u} << 30;
    if (codec.rtcp_fbs.count("nack"))
      word |= kCodecWordNack;
    if (codec.rtcp_fbs.count("transport-cc"))
      word |= kCodecWordTransportCc;
    if (codec.rtcp_fbs.count("goog-remb"))
      word |= kCodecWordRemb;
    if (codec.rtcp_fbs.count("rrtr"))
      word |= kCodecWordRrtr;
    if (codec.name == "flexfec-03")
      word |= kCodecWordFlexfec;
    if (NonZeroNumber(codec.GetFmtp("bframe-enabled", "0")) ||
        NonZeroNumber(codec.GetFmtp("BFrame-enabled", "0")))
      word |= kCodecWordBFrames;
    sections_.Put32Le(word);
    ++written;

    if (rtx) {
      // The lookup of "apt" cannot throw, because repairs_carried has already found it. A payload
      // type seen again in a section of the same kind keeps its first pairing.
      rtx_groups_[kind].pairs.emplace(
          pt, static_cast<uint8_t>(SdpDecimalValue(codec.fmtp.at("apt"))));
      rtx_present_ = true;
    }
    // This block directly follows its codec word, ahead of the next one, so a reader has to know
    // from the codec and the header flag that it is there. The configuration is cut to 255 bytes
    // to suit its one-byte length. SBR and stereo together give option bits 2 + 4 = 6.
    if (info_.aac_blocks == 1 && (codec.name == "MP4A-LATM" || codec.name == "MP4A-ADTS")) {
      std::string config = codec.GetFmtp("config", "");
      if (config.size() > 255)
        config.resize(255);
      sections_.Put8(static_cast<uint32_t>(SdpDecimalValue(codec.GetFmtp("object", "0"))));
      sections_.Put8(static_cast<uint32_t>(config.size()));
      sections_.Put16Le((NonZeroNumber(codec.GetFmtp("PS-enabled", "0")) ? 1 : 0) |
                        (NonZeroNumber(codec.GetFmtp("SBR-enabled", "0")) ? 2 : 0) |
                        (NonZeroNumber(codec.GetFmtp("stereo", "0")) ? 4 : 0) |
                        (NonZeroNumber(codec.GetFmtp("cpresent", "0")) ? 8 : 0));
      sections_.PutBytes(config);
    }
    if (media.kind == kSdpVideo)
      GatherVideoParameters(codec);
  }
  return written;
}

void MiniSdpEncoder::GatherVideoParameters(const SdpCodec& codec) {
  // Several payload types often repeat the same parameter sets; a group equal to a stored one is
  // not added again, which saves room in the entry.
  auto add_group = [this](const std::string& key, std::vector<std::string> group) {
    auto& groups = parameter_sets_[key];
    if (std::find(groups.begin(), groups.end(), group) == groups.end())
      groups.push_back(std::move(group));
  };
  auto sprop = codec.fmtp.find("sprop-parameter-sets");
  if (sprop != codec.fmtp.end()) {
    // Splits at the first comma only, so any later comma stays in the second string. Without a
    // comma the second string is empty, keeping two strings per group.
    size_t comma = sprop->second.find(',');
    if (comma == std::string::npos)
      add_group("H264", {sprop->second, std::string()});
    else
      add_group("H264", {sprop->second.substr(0, comma), sprop->second.substr(comma + 1)});
  }
  bool h265 = false;
  std::vector<std::string> h265_group;
  // The order here is the order on the wire. A missing parameter leaves an empty string in its
  // slot, so the position still identifies the others.
  for (const char* name : {"sprop-sps", "sprop-pps", "sprop-vps"}) {
    auto it = codec.fmtp.find(name);
    h265 |= it != codec.fmtp.end();
    h265_group.push_back(it != codec.fmtp.end() ? it->second : std::string());
  }
  if (h265)
    add_group("H265", std::move(h265_group));
  // The size is kept once per message, so a later codec that has these parameters replaces the
  // values of an earlier one.
  auto width = codec.fmtp.find("Width");
  if (width != codec.fmtp.end()) {
    width_ = static_cast<int32_t>(SdpDecimalValue(width->second));
    has_frame_size_ = true;
  }
  auto height = codec.fmtp.find("Height");
  if (height != codec.fmtp.end()) {
    height_ = static_cast<int32_t>(SdpDecimalValue(height->second));
    has_frame_size_ = true;
  }
}

// Stores length, type and value as one entry; an 8-byte frame size gets the length byte 10. A
// value that is too long, or a 256th entry, is dropped whole without an error, so callers trim
// their values beforehand.
void MiniSdpEncoder::AddEntry(uint8_t type, const std::vector<uint8_t>& value) {
  if (entries_.size() == 255 || value.size() > kMaxEntryValue)
    return;
  std::vector<uint8_t> entry;
  entry.push_back(static_cast<uint8_t>(value.size() + 2));
  entry.push_back(type);
  entry.insert(entry.end(), value.begin(), value.end());
  entries_.push_back(std::move(entry));
}

void MiniSdpEncoder::AddCandidateEntries(uint8_t type,
                                         const std::map<std::string, std::set<uint16_t>>& sets) {
  const size_t address_size = ipv6_ ? 16 : 4;
  // Two bytes go to the port count and the address family. That leaves (253 - 2 - 4) / 2 = 123
  // ports for IPv4 and (253 - 2 - 16) / 2 = 117 for IPv6.
  const size_t max_ports = (kMaxEntryValue - 2 - address_size) / 2;
  for (const auto& [address, port_set] : sets) {
    std::vector<uint16_t> ports(port_set.begin(), port_set.end());
    // Orders ports by low byte, then high byte, so 0x0201 comes before 0x0102. The order also
    // decides which ports survive the cut below.
    std::stable_sort(ports.begin(), ports.end(), [](uint16_t a, uint16_t b) {
      return (a & 0xFF) != (b & 0xFF) ? (a & 0xFF) < (b & 0xFF) : (a >> 8) < (b >> 8);
    });
    if (ports.size() > max_ports)
      ports.resize(max_ports);
    MiniSdpByteWriter value;
    value.Put8(static_cast<uint32_t>(ports.size()));
    value.Put8(ipv6_ ? 1 : 0);
    uint8_t bytes[16] = {};
    MiniSdpAddressToBytes(address, ipv6_, bytes);
    value.PutBytes(bytes, address_size);
    for (uint16_t port : ports)
      value.Put16(port);
    AddEntry(type, value.bytes());
  }
}

void MiniSdpEncoder::BuildExtensionEntries() {
  if (rtx_present_) {
    // Each group needs 6 bytes; pairs share what is left of the entry.
    size_t room = kMaxEntryValue - 6 * rtx_groups_.size();
    MiniSdpByteWriter value;
    for (const auto& [kind, group] : rtx_groups_) {
      // Groups take from the shared room in kind order. A single group starts with 253 - 6 = 247
      // bytes, enough for 123 pairs.
      size_t pairs = std::min(group.pairs.size(), room / 2);
      room -= 2 * pairs;
      value.Put8(kind);
      value.Put32(group.ssrc);
      value.Put8(static_cast<uint32_t>(pairs));
      for (const auto& [rtx, apt] : group.pairs) {
        // The pair count is already written, so the loop must stop at exactly that many pairs even
        // if the group holds more.
        if (pairs-- == 0)
          break;
        value.Put8(rtx);
        value.Put8(apt);
      }
    }
    AddEntry(kMiniSdpExtRtx, value.bytes());
  }
  AddCandidateEntries(kMiniSdpExtTcpCandidates, tcp_candidates_);
  AddCandidateEntries(kMiniSdpExtUdpCandidates, udp_candidates_);
  for (const char* key : {"H264", "H265"}) {
    auto it = parameter_sets_.find(key);
    if (it == parameter_sets_.end())
      continue;
    MiniSdpByteWriter value;
    for (const auto& group : it->second) {
      // One byte for the codec kind plus a length byte per string: H264 strings of 20 and 4 bytes
      // need 1 + 21 + 5 = 27. A group that does not fit is passed over, and a smaller one after it
      // may still go in.
      size_t group_size = 1;
      for (const auto& s : group)
        group_size += 1 + s.size();
      bool fits = value.size() + group_size <= kMaxEntryValue;
      for (const auto& s : group)
        fits = fits && s.size() <= 255;
      if (!fits)
        continue;  // Parameter sets the entry cannot hold are not carried.
      value.Put8(std::string(key) == "H264" ? 0 : 1);
      for (const auto& s : group) {
        value.Put8(static_cast<uint32_t>(s.size()));
        value.PutBytes(s);
      }
    }
    if (value.size())
      AddEntry(kMiniSdpExtParameterSets, value.bytes());
  }
  if (has_frame_size_) {
    MiniSdpByteWriter value;
    value.Put32(static_cast<uint32_t>(width_));
    value.Put32(static_cast<uint32_t>(height_));
    AddEntry(kMiniSdpExtFrameSize, value.bytes());
  }
  if (!info_.ext_string.empty() || info_.ext_number != 0) {
    // The text is cut to its first 8 bytes; the number follows it even when the text is empty.
    std::string text = info_.ext_string.substr(0, 8);
    MiniSdpByteWriter value;
    value.Put8(static_cast<uint32_t>(text.size()));
    value.PutBytes(text);
    value.Put32(info_.ext_number);
    AddEntry(kMiniSdpExtString, value.bytes());
  }
}

// Field order and length widths here must match the size sum in Finish: the path has a 4-byte
// length, the others 2 bytes. An absent string is still written as a zero length.
void MiniSdpEncoder::WriteStrings(MiniSdpByteWriter& out) const {
  const std::string path = StreamPath(info_.stream_url);
  const bool short_form = info_.type == 2;
  out.Put16(static_cast<uint32_t>(ice_ufrag_.size()));
  out.PutBytes(ice_ufrag_);
  out.Put16(static_cast<uint32_t>(ice_pwd_.size()));
  out.PutBytes(ice_pwd_);
  out.Put32(static_cast<uint32_t>(path.size()));
  out.PutBytes(path);
  out.Put16(static_cast<uint32_t>(fingerprint_.size()));
  out.PutBytes(fingerprint_);
  const std::string composite = short_form ? std::string() : info_.composite;
  out.Put16(static_cast<uint32_t>(composite.size()));
  out.PutBytes(composite);
}

// Adds up the full size first and returns it without touching the output if it exceeds the
// capacity or the format's limit. Otherwise the message is assembled in its own buffer and copied
// in one go.
size_t MiniSdpEncoder::Finish(MiniSdpByteWriter& sections) {
  const bool short_form = info_.type == 2;
  // Values other than 0 and 1 mean the four-byte optional block is left out altogether; 0 is still
  // sent as a value.
  const bool optional = !short_form && (info_.optional_flag == 0 || info_.optional_flag == 1);
  if (short_form)
    entries_.clear();

  MiniSdpByteWriter message;
  message.PutBytes(header_, sizeof(header_));
  message.PutBytes(sections.bytes().data(), sections.size());
  // 2-byte string lengths cannot describe more than MINISDP_MAX_SIZE allows anyway; anything that
  // long makes the message too large and is reported as such below.
  size_t strings = 2 + ice_ufrag_.size() + 2 + ice_pwd_.size() + 4 +
                   StreamPath(info_.stream_url).size() + 2 + fingerprint_.size() + 2 +
                   (short_form ? 0 : info_.composite.size());
  size_t extension = 0;
  if (!entries_.empty()) {
    extension = 2;
    for (const auto& e : entries_)
      extension += e.size();
  }
  // The bounds check rests on this sum, so a field added to the message below must be counted here
  // too.
  size_t total = message.size() + strings + kMiniSdpTrailerSize + (optional ? 4 : 0) + extension;
  if (total > capacity_ || total > MINISDP_MAX_SIZE)
    return total;

  WriteStrings(message);
  for (uint16_t port : trailer_ports_)
    message.Put16(port);
  message.Put8(info_.trailer_tag);
  // These bits announce which of the two trailing blocks follow, so they must use the same
  // conditions as the writes below.
  message.Put8((entries_.empty() ? 0 : kMiniSdpTrailerExtensions) |
               (optional ? kMiniSdpTrailerOptional : 0));
  message.Put16Le(info_.trailer_word);
  // The fold covers every byte appended so far, from the header to the trailer word, and not the
  // blocks after it. Moving a write across this line changes the result.
  message.Put32Le(info_.use_check_word ? XorFold32(message.bytes().data(), message.size()) : 0);
  if (optional) {
    message.Put8(info_.optional_flag == 1 ? 1 : 0);
    message.Put8(0), message.Put8(0), message.Put8(0);
  }
  if (!entries_.empty()) {
    // The entry count fits one byte because AddEntry stops at 255; this byte and the zero after it
    // are the 2 counted in `extension`.
    message.Put8(static_cast<uint32_t>(entries_.size()));
    message.Put8(0);
    for (const auto& e : entries_)
      message.PutBytes(e.data(), e.size());
  }
  std::memcpy(output_, message.bytes().data(), message.size());
  return message.size();
}

}  // namespace webrtc
