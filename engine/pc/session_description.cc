/*
 * Implements the lookups and conversions of the session-description model: directions, codec
 * parameters, candidates, SSRC lines, groups and transport defaults. Lookups are linear scans that
 * return the first match in stored order, so when a description repeats a key or mid, the earlier
 * entry is the one seen. The pointers they hand out point into the model's own vectors, and adding
 * or removing elements there can leave them dangling.
 */
#include "engine/pc/session_description.h"

#include <strings.h>

#include <algorithm>

namespace cricket {

const char* MediaDirectionName(MediaDirection d) {
  switch (d) {
    case MediaDirection::kSendRecv: return "sendrecv";
    case MediaDirection::kSendOnly: return "sendonly";
    case MediaDirection::kRecvOnly: return "recvonly";
    case MediaDirection::kInactive: return "inactive";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an integer.
  return "inactive";
}

bool DirectionHasSend(MediaDirection d) {
  return d == MediaDirection::kSendRecv || d == MediaDirection::kSendOnly;
}
bool DirectionHasRecv(MediaDirection d) {
  return d == MediaDirection::kSendRecv || d == MediaDirection::kRecvOnly;
}
MediaDirection MakeDirection(bool send, bool recv) {
  if (send && recv) return MediaDirection::kSendRecv;
  if (send) return MediaDirection::kSendOnly;
  if (recv) return MediaDirection::kRecvOnly;
  return MediaDirection::kInactive;
}
// What one side sends the other receives, so the two flags swap places: kSendOnly gives
// MakeDirection(false, true), which is kRecvOnly. kSendRecv and kInactive map to themselves.
MediaDirection ReverseDirection(MediaDirection d) { return MakeDirection(DirectionHasRecv(d), DirectionHasSend(d)); }

std::optional<std::string> Codec::GetParam(const std::string& key) const {
  for (const auto& [k, v] : params)
    if (k == key) return v;
  return std::nullopt;
}

// Overwrites in place so that a known parameter keeps its position in the fmtp order; a new key
// goes to the end.
void Codec::SetParam(const std::string& key, const std::string& value) {
  for (auto& [k, v] : params) {
    if (k == key) {
      v = value;
      return;
    }
  }
  params.emplace_back(key, value);
}

bool Codec::Is(const std::string& codec_name) const { return strcasecmp(name.c_str(), codec_name.c_str()) == 0; }

std::optional<std::string> SdpCandidate::Extension(const std::string& key) const {
  for (const auto& [k, v] : extensions)
    if (k == key) return v;
  return std::nullopt;
}

bool SdpCandidate::ToCandidate(const std::string& ufrag, const std::string& pwd, Candidate* out) const {
  // An IPv6 literal needs brackets to keep its colons apart from the port: 2001:db8::1 with port
  // 5000 is parsed as [2001:db8::1]:5000.
  auto ip = rtc::SocketAddress::Parse(address.find(':') != std::string::npos
                                          ? "[" + address + "]:" + std::to_string(port)
                                          : address + ":" + std::to_string(port));
  if (!ip || ip->ipaddr().IsNil()) return false;
  // A ufrag carried by the candidate itself takes precedence over the one passed in.
  std::string u = Extension("ufrag").value_or(ufrag);
  Candidate c(component, protocol, *ip, priority, u, pwd, type, 0, foundation);
  if (auto g = Extension("generation")) c.set_generation(static_cast<uint32_t>(std::atoi(g->c_str())));
  if (!related_address.empty() && related_port >= 0) {
    auto r = rtc::SocketAddress::Parse(related_address.find(':') != std::string::npos
                                           ? "[" + related_address + "]:" + std::to_string(related_port)
                                           : related_address + ":" + std::to_string(related_port));
    // A related address that does not parse is left out without failing the candidate.
    if (r) c.set_related_address(*r);
  }
  *out = c;
  return true;
}

SdpCandidate SdpCandidate::FromCandidate(const Candidate& c) {
  SdpCandidate s;
  s.foundation = c.foundation();
  s.component = c.component();
  s.protocol = c.protocol();
  s.priority = c.priority();
  s.address = c.address().ipaddr().ToString();
  s.port = c.address().port();
  s.type = c.type();
  // Without a related address, related_port keeps its default of -1, which makes ToCandidate skip
  // that part on the way back.
  if (!c.related_address().IsNil()) {
    s.related_address = c.related_address().ipaddr().ToString();
    s.related_port = c.related_address().port();
  }
  s.extensions.emplace_back("generation", std::to_string(c.generation()));
  if (!c.username().empty()) s.extensions.emplace_back("ufrag", c.username());
  return s;
}

Codec* MediaSection::FindCodec(int id) {
  for (auto& c : codecs)
    if (c.id == id) return &c;
  return nullptr;
}
// The cast lets both overloads share one scan; the scan modifies nothing, and the result is const
// again.
const Codec* MediaSection::FindCodec(int id) const { return const_cast<MediaSection*>(this)->FindCodec(id); }

// An SSRC usually has several attribute lines, so repeats are skipped: lines for 11, 11 and 22
// give {11, 22}.
std::vector<uint32_t> MediaSection::Ssrcs() const {
  std::vector<uint32_t> out;
  for (const auto& s : ssrcs)
    if (std::find(out.begin(), out.end(), s.ssrc) == out.end()) out.push_back(s.ssrc);
  return out;
}

std::optional<std::string> MediaSection::SsrcAttribute(uint32_t ssrc, const std::string& attribute) const {
  for (const auto& s : ssrcs)
    if (s.ssrc == ssrc && s.attribute == attribute) return s.value;
  return std::nullopt;
}

const ContentGroup* SessionDescription::GetGroup(const std::string& semantics) const {
  for (const auto& g : groups)
    if (g.semantics == semantics) return &g;
  return nullptr;
}

MediaSection* SessionDescription::FindSection(const std::string& mid) {
  for (auto& s : sections)
    if (s.mid == mid) return &s;
  return nullptr;
}
const MediaSection* SessionDescription::FindSection(const std::string& mid) const {
  return const_cast<SessionDescription*>(this)->FindSection(mid);
}

TransportInfo SessionDescription::EffectiveTransport(const MediaSection& section) const {
  TransportInfo t = section.transport;
  if (t.ice_ufrag.empty()) t.ice_ufrag = transport.ice_ufrag;
  if (t.ice_pwd.empty()) t.ice_pwd = transport.ice_pwd;
  if (t.ice_options.empty()) t.ice_options = transport.ice_options;
  // The algorithm is taken over together with the fingerprint, even if the section names one,
  // because a digest only means something with the hash that made it.
  if (t.fingerprint.empty()) {
    t.fingerprint = transport.fingerprint;
    t.fingerprint_algorithm = transport.fingerprint_algorithm;
  }
  if (t.setup.empty()) t.setup = transport.setup;
  return t;
}

}  // namespace cricket
