#include "engine/pc/webrtc_sdp.h"

#include <charconv>
#include <sstream>

namespace webrtc {
namespace {

using cricket::MediaDirection;
using cricket::MediaSection;
using cricket::SessionDescription;

std::vector<std::string_view> Split(std::string_view s, char sep, bool skip_empty = true) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string_view::npos) end = s.size();
    if (!skip_empty || end > start) out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

template <typename T>
bool ToInt(std::string_view s, T* out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "name:value" -> name, value (value empty without ':').
std::pair<std::string_view, std::string_view> SplitAttribute(std::string_view a) {
  size_t colon = a.find(':');
  if (colon == std::string_view::npos) return {a, {}};
  return {a.substr(0, colon), a.substr(colon + 1)};
}

std::string MaskLine(std::string_view line) {
  if (line.starts_with("a=ice-pwd:")) return "a=ice-pwd:***";
  if (line.starts_with("a=crypto:")) return "a=crypto:***";
  return std::string(line.substr(0, 200));
}

class Parser {
 public:
  explicit Parser(SdpParseError* error) : error_(error) {}

  std::optional<SessionDescription> Parse(std::string_view sdp) {
    SessionDescription desc;
    bool saw_version = false;
    for (std::string_view raw : Split(sdp, '\n')) {
      std::string_view line = raw;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) continue;
      if (line.size() < 2 || line[1] != '=') return Fail(line, "Expected 'x=' line");
      char type = line[0];
      std::string_view value = line.substr(2);
      if (!saw_version) {
        if (type != 'v' || value != "0") return Fail(line, "Expected v=0");
        saw_version = true;
        continue;
      }
      bool ok = true;
      if (type == 'm') {
        ok = ParseMediaLine(value, &desc);
      } else if (desc.sections.empty()) {
        ok = ParseSessionLine(type, value, &desc);
      } else {
        ok = ParseMediaAttributeLine(type, value, &desc.sections.back());
      }
      if (!ok) return Fail(line, failure_.empty() ? "Invalid line" : failure_);
    }
    if (!saw_version) return Fail("", "Empty description");
    return desc;
  }

 private:
  std::nullopt_t Fail(std::string_view line, const std::string& why) {
    if (error_) {
      error_->line = MaskLine(line);
      error_->description = why;
    }
    return std::nullopt;
  }
  bool Bad(const char* why) {
    failure_ = why;
    return false;
  }

  bool ParseSessionLine(char type, std::string_view value, SessionDescription* d) {
    switch (type) {
      case 'o': {
        auto f = Split(value, ' ');
        if (f.size() < 6) return Bad("Invalid o= line");
        d->origin_username = std::string(f[0]);
        d->session_id = std::string(f[1]);
        d->session_version = std::string(f[2]);
        d->origin_address = std::string(f[3]) + " " + std::string(f[4]) + " " + std::string(f[5]);
        return true;
      }
      case 's': d->session_name = std::string(value); return true;
      case 't': d->timing = std::string(value); return true;
      case 'b': return ParseBandwidth(value, &d->bandwidths);
      case 'c': case 'i': case 'u': case 'e': case 'p': case 'z': case 'k': case 'r': return true;
      case 'a': break;
      default: return true;  // unknown session line types are ignored (RFC 8866 5)
    }
    auto [name, v] = SplitAttribute(value);
    if (name == "group") {
      auto f = Split(v, ' ');
      if (f.empty()) return Bad("Invalid group");
      cricket::ContentGroup g;
      g.semantics = std::string(f[0]);
      for (size_t i = 1; i < f.size(); ++i) g.mids.emplace_back(f[i]);
      d->groups.push_back(std::move(g));
    } else if (name == "msid-semantic") {
      auto f = Split(Trim(v), ' ');
      d->has_msid_semantic = true;
      d->msid_semantic = f.empty() ? "" : std::string(f[0]);
      for (size_t i = 1; i < f.size(); ++i) d->msid_stream_ids.emplace_back(f[i]);
    } else if (name == "extmap-allow-mixed") {
      d->extmap_allow_mixed = true;
    } else if (name == "ice-lite") {
      d->ice_lite = true;
    } else if (!ParseTransportAttribute(name, v, &d->transport)) {
      if (!failure_.empty()) return false;
      d->other_attributes.emplace_back(value);
    }
    return true;
  }

  // True when the attribute was a transport one; false with failure_ set when it was malformed.
  bool ParseTransportAttribute(std::string_view name, std::string_view v, cricket::TransportInfo* t) {
    if (name == "ice-ufrag") {
      t->ice_ufrag = std::string(v);
    } else if (name == "ice-pwd") {
      t->ice_pwd = std::string(v);
    } else if (name == "ice-options") {
      for (auto o : Split(v, ' ')) t->ice_options.emplace_back(o);
    } else if (name == "fingerprint") {
      auto f = Split(v, ' ');
      if (f.size() != 2) return Bad("Invalid fingerprint");
      t->fingerprint_algorithm = std::string(f[0]);
      t->fingerprint = std::string(f[1]);
    } else if (name == "setup") {
      if (v != "actpass" && v != "active" && v != "passive" && v != "holdconn") return Bad("Invalid setup");
      t->setup = std::string(v);
    } else {
      return false;
    }
    return true;
  }

  bool ParseBandwidth(std::string_view v, std::vector<cricket::Bandwidth>* out) {
    auto [type, value] = SplitAttribute(v);
    cricket::Bandwidth b;
    b.type = std::string(type);
    if (!ToInt(value, &b.value)) return Bad("Invalid b= line");
    out->push_back(b);
    return true;
  }

  bool ParseMediaLine(std::string_view value, SessionDescription* d) {
    auto f = Split(value, ' ');
    if (f.size() < 3) return Bad("Invalid m= line");
    MediaSection m;
    m.media = std::string(f[0]);
    auto port = f[1];
    size_t slash = port.find('/');
    if (slash != std::string_view::npos) {
      if (!ToInt(port.substr(slash + 1), &m.port_count)) return Bad("Invalid port count");
      port = port.substr(0, slash);
    }
    if (!ToInt(port, &m.port) || m.port < 0 || m.port > 65535) return Bad("Invalid port");
    m.protocol = std::string(f[2]);
    for (size_t i = 3; i < f.size(); ++i) m.formats.emplace_back(f[i]);
    if (m.IsRtp() || m.protocol.find("RTP/") != std::string::npos) {
      for (const auto& fmt : m.formats) {
        cricket::Codec c;
        if (!ToInt(std::string_view(fmt), &c.id) || c.id < 0 || c.id > 127) return Bad("Invalid payload type");
        c.has_rtpmap = false;
        m.codecs.push_back(c);
      }
    }
    m.connection.clear();
    d->sections.push_back(std::move(m));
    return true;
  }

  cricket::Codec* CodecFor(MediaSection* m, std::string_view pt_text) {
    int pt = 0;
    if (!ToInt(pt_text, &pt)) return nullptr;
    return m->FindCodec(pt);
  }

  bool ParseMediaAttributeLine(char type, std::string_view value, MediaSection* m) {
    if (type == 'c') {
      m->connection = std::string(value);
      return true;
    }
    if (type == 'b') return ParseBandwidth(value, &m->bandwidths);
    if (type != 'a') return true;
    auto [name, v] = SplitAttribute(value);
    if (ParseTransportAttribute(name, v, &m->transport)) return true;
    if (!failure_.empty()) return false;
    if (name == "mid") {
      if (v.empty()) return Bad("Empty mid");
      m->mid = std::string(v);
    } else if (name == "sendrecv" || name == "sendonly" || name == "recvonly" || name == "inactive") {
      m->direction = name == "sendrecv"   ? MediaDirection::kSendRecv
                     : name == "sendonly" ? MediaDirection::kSendOnly
                     : name == "recvonly" ? MediaDirection::kRecvOnly
                                          : MediaDirection::kInactive;
    } else if (name == "rtcp-mux") {
      m->rtcp_mux = true;
    } else if (name == "rtcp-mux-only") {
      m->rtcp_mux_only = true;
    } else if (name == "rtcp-rsize") {
      m->rtcp_rsize = true;
    } else if (name == "bundle-only") {
      m->bundle_only = true;
    } else if (name == "extmap-allow-mixed") {
      m->extmap_allow_mixed = true;
    } else if (name == "end-of-candidates") {
      m->end_of_candidates = true;
    } else if (name == "rtcp") {
      m->rtcp = std::string(v);
    } else if (name == "candidate") {
      auto c = SdpDeserializeCandidate(value);
      if (!c) return Bad("Invalid candidate");
      m->candidates.push_back(std::move(*c));
    } else if (name == "msid") {
      auto f = Split(v, ' ');
      if (f.empty() || f.size() > 2) return Bad("Invalid msid");
      m->msids.push_back({std::string(f[0]), f.size() > 1 ? std::string(f[1]) : ""});
    } else if (name == "extmap") {
      return ParseExtmap(v, m);
    } else if (name == "rtpmap") {
      return ParseRtpmap(v, m);
    } else if (name == "fmtp") {
      return ParseFmtp(v, m);
    } else if (name == "rtcp-fb") {
      size_t sp = v.find(' ');
      if (sp == std::string_view::npos) return Bad("Invalid rtcp-fb");
      std::string fb(Trim(v.substr(sp + 1)));
      if (v.substr(0, sp) == "*") {
        m->wildcard_feedback.push_back(fb);
        return true;
      }
      cricket::Codec* c = CodecFor(m, v.substr(0, sp));
      if (!c) {
        m->other_attributes.emplace_back(value);  // feedback for a type not in the m= line
        return true;
      }
      c->feedback.push_back(fb);
    } else if (name == "ssrc") {
      size_t sp = v.find(' ');
      cricket::SsrcLine s;
      if (!ToInt(v.substr(0, sp), &s.ssrc)) return Bad("Invalid ssrc");
      if (sp != std::string_view::npos) {
        auto [an, av] = SplitAttribute(v.substr(sp + 1));
        s.attribute = std::string(an);
        s.value = std::string(av);
      }
      m->ssrcs.push_back(std::move(s));
    } else if (name == "ssrc-group") {
      auto f = Split(v, ' ');
      if (f.empty()) return Bad("Invalid ssrc-group");
      cricket::SsrcGroup g;
      g.semantics = std::string(f[0]);
      for (size_t i = 1; i < f.size(); ++i) {
        uint32_t ssrc = 0;
        if (!ToInt(f[i], &ssrc)) return Bad("Invalid ssrc-group");
        g.ssrcs.push_back(ssrc);
      }
      m->ssrc_groups.push_back(std::move(g));
    } else if (name == "crypto") {
      auto f = Split(v, ' ');
      if (f.size() < 3) return Bad("Invalid crypto");
      cricket::CryptoParams c;
      if (!ToInt(f[0], &c.tag)) return Bad("Invalid crypto tag");
      c.crypto_suite = std::string(f[1]);
      c.key_params = std::string(f[2]);
      for (size_t i = 3; i < f.size(); ++i) {
        if (!c.session_params.empty()) c.session_params += " ";
        c.session_params += std::string(f[i]);
      }
      m->cryptos.push_back(std::move(c));
    } else if (name == "sctp-port") {
      int p = 0;
      if (!ToInt(v, &p) || p < 0 || p > 65535) return Bad("Invalid sctp-port");
      m->sctp_port = p;
    } else if (name == "max-message-size") {
      int s = 0;
      if (!ToInt(v, &s) || s < 0) return Bad("Invalid max-message-size");
      m->max_message_size = s;
    } else if (name == "sctpmap") {
      m->sctpmap = std::string(v);
    } else {
      m->other_attributes.emplace_back(value);
    }
    return true;
  }

  bool ParseExtmap(std::string_view v, MediaSection* m) {
    auto f = Split(v, ' ');
    if (f.size() < 2) return Bad("Invalid extmap");
    cricket::RtpExtension e;
    auto idpart = f[0];
    size_t slash = idpart.find('/');
    if (slash != std::string_view::npos) {
      e.direction = std::string(idpart.substr(slash + 1));
      idpart = idpart.substr(0, slash);
    }
    if (!ToInt(idpart, &e.id) || e.id < 1 || e.id > 255) return Bad("Invalid extmap id");
    e.uri = std::string(f[1]);
    for (size_t i = 2; i < f.size(); ++i) {
      if (!e.attributes.empty()) e.attributes += " ";
      e.attributes += std::string(f[i]);
    }
    m->extensions.push_back(std::move(e));
    return true;
  }

  bool ParseRtpmap(std::string_view v, MediaSection* m) {
    size_t sp = v.find(' ');
    if (sp == std::string_view::npos) return Bad("Invalid rtpmap");
    cricket::Codec* c = CodecFor(m, v.substr(0, sp));
    if (!c) return true;  // a map for a type not offered: ignored
    auto enc = Split(Trim(v.substr(sp + 1)), '/');
    if (enc.size() < 2 || enc.size() > 3) return Bad("Invalid rtpmap");
    c->name = std::string(enc[0]);
    if (!ToInt(enc[1], &c->clockrate) || c->clockrate <= 0) return Bad("Invalid clock rate");
    if (enc.size() == 3 && !ToInt(enc[2], &c->channels)) return Bad("Invalid channels");
    c->has_rtpmap = true;
    return true;
  }

  bool ParseFmtp(std::string_view v, MediaSection* m) {
    size_t sp = v.find(' ');
    if (sp == std::string_view::npos) return true;  // empty parameter list
    cricket::Codec* c = CodecFor(m, v.substr(0, sp));
    if (!c) {
      m->other_attributes.emplace_back("fmtp:" + std::string(v));
      return true;
    }
    for (auto p : Split(v.substr(sp + 1), ';')) {
      p = Trim(p);
      if (p.empty()) continue;
      size_t eq = p.find('=');
      if (eq == std::string_view::npos) {
        c->params.emplace_back("", std::string(p));
      } else {
        c->params.emplace_back(std::string(Trim(p.substr(0, eq))), std::string(Trim(p.substr(eq + 1))));
      }
    }
    return true;
  }

  SdpParseError* error_;
  std::string failure_;
};

void AddTransport(std::ostringstream& o, const cricket::TransportInfo& t) {
  if (!t.ice_ufrag.empty()) o << "a=ice-ufrag:" << t.ice_ufrag << "\r\n";
  if (!t.ice_pwd.empty()) o << "a=ice-pwd:" << t.ice_pwd << "\r\n";
  if (!t.ice_options.empty()) {
    o << "a=ice-options:";
    for (size_t i = 0; i < t.ice_options.size(); ++i) o << (i ? " " : "") << t.ice_options[i];
    o << "\r\n";
  }
  if (!t.fingerprint.empty()) o << "a=fingerprint:" << t.fingerprint_algorithm << " " << t.fingerprint << "\r\n";
  if (!t.setup.empty()) o << "a=setup:" << t.setup << "\r\n";
}

void AddBandwidths(std::ostringstream& o, const std::vector<cricket::Bandwidth>& bw) {
  for (const auto& b : bw) o << "b=" << b.type << ":" << b.value << "\r\n";
}

}  // namespace

std::optional<cricket::SessionDescription> SdpDeserialize(std::string_view sdp, SdpParseError* error) {
  return Parser(error).Parse(sdp);
}

// RFC 8839 5.1: foundation component transport priority address port "typ" type [raddr a rport p] *(key value)
std::optional<cricket::SdpCandidate> SdpDeserializeCandidate(std::string_view line) {
  line = Trim(line);
  if (line.starts_with("a=")) line.remove_prefix(2);
  if (!line.starts_with("candidate:")) return std::nullopt;
  auto f = Split(line.substr(10), ' ');
  if (f.size() < 8 || f[6] != "typ") return std::nullopt;
  cricket::SdpCandidate c;
  c.foundation = std::string(f[0]);
  if (!ToInt(f[1], &c.component) || !ToInt(f[3], &c.priority) || !ToInt(f[5], &c.port)) return std::nullopt;
  if (c.port < 0 || c.port > 65535 || c.component < 1 || c.component > 256) return std::nullopt;
  c.protocol = std::string(f[2]);
  c.address = std::string(f[4]);
  c.type = std::string(f[7]);
  size_t i = 8;
  if (i + 3 < f.size() + 0 && f[i] == "raddr" && f[i + 2] == "rport") {
    c.related_address = std::string(f[i + 1]);
    if (!ToInt(f[i + 3], &c.related_port)) return std::nullopt;
    i += 4;
  }
  for (; i + 1 < f.size(); i += 2) c.extensions.emplace_back(std::string(f[i]), std::string(f[i + 1]));
  if (i < f.size()) return std::nullopt;  // a key with no value
  return c;
}

std::string SdpSerializeCandidate(const cricket::SdpCandidate& c) {
  std::ostringstream o;
  o << "candidate:" << c.foundation << " " << c.component << " " << c.protocol << " " << c.priority << " "
    << c.address << " " << c.port << " typ " << c.type;
  if (!c.related_address.empty()) o << " raddr " << c.related_address << " rport " << c.related_port;
  for (const auto& [k, v] : c.extensions) o << " " << k << " " << v;
  return o.str();
}

std::string SdpSerialize(const cricket::SessionDescription& d) {
  std::ostringstream o;
  o << "v=0\r\n";
  o << "o=" << d.origin_username << " " << d.session_id << " " << d.session_version << " " << d.origin_address
    << "\r\n";
  o << "s=" << d.session_name << "\r\n";
  AddBandwidths(o, d.bandwidths);
  o << "t=" << d.timing << "\r\n";
  for (const auto& g : d.groups) {
    o << "a=group:" << g.semantics;
    for (const auto& mid : g.mids) o << " " << mid;
    o << "\r\n";
  }
  if (d.extmap_allow_mixed) o << "a=extmap-allow-mixed\r\n";
  if (d.ice_lite) o << "a=ice-lite\r\n";
  AddTransport(o, d.transport);
  if (d.has_msid_semantic) {
    o << "a=msid-semantic: " << d.msid_semantic;
    for (const auto& id : d.msid_stream_ids) o << " " << id;
    o << "\r\n";
  }
  for (const auto& a : d.other_attributes) o << "a=" << a << "\r\n";

  for (const auto& m : d.sections) {
    o << "m=" << m.media << " " << m.port;
    if (m.port_count) o << "/" << m.port_count;
    o << " " << m.protocol;
    for (const auto& f : m.formats) o << " " << f;
    o << "\r\n";
    if (!m.connection.empty()) o << "c=" << m.connection << "\r\n";
    AddBandwidths(o, m.bandwidths);
    if (!m.rtcp.empty()) o << "a=rtcp:" << m.rtcp << "\r\n";
    for (const auto& c : m.candidates) o << "a=" << SdpSerializeCandidate(c) << "\r\n";
    if (m.end_of_candidates) o << "a=end-of-candidates\r\n";
    AddTransport(o, m.transport);
    if (!m.mid.empty()) o << "a=mid:" << m.mid << "\r\n";
    if (m.bundle_only) o << "a=bundle-only\r\n";
    if (m.extmap_allow_mixed) o << "a=extmap-allow-mixed\r\n";
    for (const auto& e : m.extensions) {
      o << "a=extmap:" << e.id;
      if (!e.direction.empty()) o << "/" << e.direction;
      o << " " << e.uri;
      if (!e.attributes.empty()) o << " " << e.attributes;
      o << "\r\n";
    }
    if (m.direction) o << "a=" << cricket::MediaDirectionName(*m.direction) << "\r\n";
    for (const auto& ms : m.msids) {
      o << "a=msid:" << ms.stream_id;
      if (!ms.track_id.empty()) o << " " << ms.track_id;
      o << "\r\n";
    }
    if (m.rtcp_mux) o << "a=rtcp-mux\r\n";
    if (m.rtcp_mux_only) o << "a=rtcp-mux-only\r\n";
    if (m.rtcp_rsize) o << "a=rtcp-rsize\r\n";
    for (const auto& fb : m.wildcard_feedback) o << "a=rtcp-fb:* " << fb << "\r\n";
    for (const auto& c : m.codecs) {
      if (c.has_rtpmap) {
        o << "a=rtpmap:" << c.id << " " << c.name << "/" << c.clockrate;
        if (c.channels) o << "/" << c.channels;
        o << "\r\n";
      }
      for (const auto& fb : c.feedback) o << "a=rtcp-fb:" << c.id << " " << fb << "\r\n";
      if (!c.params.empty()) {
        o << "a=fmtp:" << c.id << " ";
        for (size_t i = 0; i < c.params.size(); ++i) {
          if (i) o << ";";
          if (c.params[i].first.empty()) {
            o << c.params[i].second;
          } else {
            o << c.params[i].first << "=" << c.params[i].second;
          }
        }
        o << "\r\n";
      }
    }
    for (const auto& g : m.ssrc_groups) {
      o << "a=ssrc-group:" << g.semantics;
      for (uint32_t s : g.ssrcs) o << " " << s;
      o << "\r\n";
    }
    for (const auto& s : m.ssrcs) {
      o << "a=ssrc:" << s.ssrc;
      if (!s.attribute.empty()) {
        o << " " << s.attribute;
        if (!s.value.empty()) o << ":" << s.value;
      }
      o << "\r\n";
    }
    for (const auto& c : m.cryptos) {
      o << "a=crypto:" << c.tag << " " << c.crypto_suite << " " << c.key_params;
      if (!c.session_params.empty()) o << " " << c.session_params;
      o << "\r\n";
    }
    if (!m.sctpmap.empty()) o << "a=sctpmap:" << m.sctpmap << "\r\n";
    if (m.sctp_port) o << "a=sctp-port:" << *m.sctp_port << "\r\n";
    if (m.max_message_size) o << "a=max-message-size:" << *m.max_message_size << "\r\n";
    for (const auto& a : m.other_attributes) o << "a=" << a << "\r\n";
  }
  return o.str();
}

std::string MaskSdpSecrets(std::string_view sdp) {
  std::string out;
  for (std::string_view line : Split(sdp, '\n', false)) {
    std::string_view l = line;
    bool cr = !l.empty() && l.back() == '\r';
    if (cr) l.remove_suffix(1);
    if (l.starts_with("a=ice-pwd:")) {
      out += "a=ice-pwd:***";
    } else if (l.starts_with("a=crypto:")) {
      auto f = Split(l, ' ');
      out += f.size() >= 2 ? std::string(f[0]) + " " + std::string(f[1]) + " inline:***" : "a=crypto:***";
    } else {
      out += std::string(l);
    }
    if (cr) out += "\r";
    out += "\n";
  }
  if (!out.empty() && !(sdp.ends_with("\n"))) out.pop_back();
  return out;
}

}  // namespace webrtc
