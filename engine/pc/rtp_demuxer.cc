/*
 * Sorts what arrives on one shared RTP transport into per-section transports kept in a map keyed
 * by mid. Construction hooks the shared transport's two receivers; after that an RTP packet is
 * parsed into its routing fields, matched to a single section and handed over, while an RTCP
 * packet is scanned for SSRCs and copied to each section concerned. Two tables are derived from
 * the sections: the SSRC bindings, which RTP routing extends as it learns, and the extension ids
 * the parser looks for. No lock guards them, so calls and packet delivery have to share one
 * thread.
 */
#include "engine/pc/rtp_demuxer.h"

#include <algorithm>

#include "engine/rtc_base/logging.h"

namespace webrtc {
namespace {

// Big-endian reads without a bounds check: the caller must already know that two bytes (four for
// U32) from `at` lie inside the span.
uint16_t U16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }
uint32_t U32(std::span<const uint8_t> b, size_t at) {
  // Widened before the shift, because a byte of 0x80 or more shifted by 24 as a promoted int would
  // run into the sign bit.
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

bool Contains(const std::vector<uint32_t>& v, uint32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace

// A section's view of the bundled transport: sends go straight through, receives come from the
// demuxer.
class RtpDemuxer::SinkTransport : public RtpPacketTransport {
 public:
  explicit SinkTransport(RtpPacketTransport* bundled) : bundled_(bundled) {}
  bool SendRtpPacket(std::vector<uint8_t> packet) override { return bundled_->SendRtpPacket(std::move(packet)); }
  bool SendRtcpPacket(std::vector<uint8_t> packet) override { return bundled_->SendRtcpPacket(std::move(packet)); }
  bool IsReadyToSend() const override { return bundled_->IsReadyToSend(); }
  void Rtp(std::vector<uint8_t> p) { DeliverRtp(std::move(p)); }
  void Rtcp(std::vector<uint8_t> p) { DeliverRtcp(std::move(p)); }

 private:
  // Not owned; it has to outlive this object.
  RtpPacketTransport* const bundled_;
};

RtpDemuxer::RtpDemuxer(RtpPacketTransport* transport) : transport_(transport) {
  transport_->SetRtpReceiver([this](std::vector<uint8_t> p) { OnRtp(std::move(p)); });
  transport_->SetRtcpReceiver([this](std::vector<uint8_t> p) { OnRtcp(std::move(p)); });
}

RtpDemuxer::~RtpDemuxer() {
  // The receivers capture this, so they are cleared before the object goes. The transport must
  // still be alive at this point.
  transport_->SetRtpReceiver(nullptr);
  transport_->SetRtcpReceiver(nullptr);
}

RtpPacketTransport* RtpDemuxer::AddOrUpdateSink(const SinkCriteria& criteria) {
  // Creates the entry on first use. A later call replaces the criteria but keeps the transport, so
  // receivers already set on it stay in place.
  Sink& sink = sinks_[criteria.mid];
  sink.criteria = criteria;
  if (!sink.transport) sink.transport = std::make_unique<SinkTransport>(transport_);
  // Signalled SSRCs move to the section that now claims them.
  for (uint32_t ssrc : criteria.remote_ssrcs) Bind(ssrc, criteria.mid);
  mid_ids_ = MidIds();
  return sink.transport.get();
}

void RtpDemuxer::RemoveSink(const std::string& mid) {
  sinks_.erase(mid);
  // Without this, a later section reusing the mid would inherit the old section's SSRCs.
  std::erase_if(ssrc_to_mid_, [&](const auto& e) { return e.second == mid; });
  // Rebuilt from the remaining sections rather than erasing one id, since several sections may
  // share it.
  mid_ids_ = MidIds();
}

std::vector<int> RtpDemuxer::MidIds() const {
  std::vector<int> ids;
  for (const auto& [mid, s] : sinks_) {
    int id = s.criteria.mid_extension_id;
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

void RtpDemuxer::Bind(uint32_t ssrc, const std::string& mid) { ssrc_to_mid_[ssrc] = mid; }

RtpDemuxer::Sink* RtpDemuxer::Route(const RtpRouting& r) {
  // A mid naming a known section beats an existing binding and overwrites it, so later packets of
  // the SSRC that lack the extension follow it. An unknown mid falls through to the SSRC and
  // payload type.
  if (r.mid) {
    auto it = sinks_.find(*r.mid);
    if (it != sinks_.end()) {
      Bind(r.ssrc, *r.mid);
      return &it->second;
    }
  }
  if (auto b = ssrc_to_mid_.find(r.ssrc); b != ssrc_to_mid_.end()) {
    auto it = sinks_.find(b->second);
    if (it != sinks_.end()) return &it->second;
  }
  // RFC 8843 9.2: a payload type that only one section may receive names that section, and the
  // SSRC stays with it.
  Sink* match = nullptr;
  // The scan goes on after a match, as a second section with the same type rules the guess out.
  // With 96 in sections a and b and 111 in a alone, an unbound SSRC sending 111 is bound to a,
  // while one sending 96 gets null and stays unbound.
  for (auto& [mid, s] : sinks_) {
    const auto& pts = s.criteria.payload_types;
    if (std::find(pts.begin(), pts.end(), r.payload_type) == pts.end()) continue;
    if (match) return nullptr;  // ambiguous
    match = &s;
  }
  if (match) Bind(r.ssrc, match->criteria.mid);
  return match;
}

void RtpDemuxer::OnRtp(std::vector<uint8_t> packet) {
  auto r = ParseRtp(packet, mid_ids_);
  Sink* sink = r ? Route(*r) : nullptr;
  if (!sink) {
    // Logs drops 1, 501, 1001 and so on: the test sees the count before the increment, the message
    // the count after it.
    if (dropped_++ % 500 == 0)
      RTC_LOG(LS_INFO) << "RTP packet for no section dropped (ssrc " << (r ? r->ssrc : 0) << ", pt "
                       << int(r ? r->payload_type : 0) << "), " << dropped_ << " so far";
    return;
  }
  sink->transport->Rtp(std::move(packet));
}

void RtpDemuxer::OnRtcp(std::vector<uint8_t> packet) {
  const auto ssrcs = RtcpSsrcs(packet);
  std::vector<SinkTransport*> targets;
  for (auto& entry : sinks_) {
    const auto& mid = entry.first;
    auto& s = entry.second;
    bool owns = std::any_of(ssrcs.begin(), ssrcs.end(), [&](uint32_t x) {
      if (Contains(s.criteria.local_ssrcs, x) || Contains(s.criteria.remote_ssrcs, x)) return true;
      auto b = ssrc_to_mid_.find(x);
      return b != ssrc_to_mid_.end() && b->second == mid;
    });
    if (owns) targets.push_back(s.transport.get());
  }
  // A packet that yields no SSRC at all, such as a malformed one, takes this path too.
  if (targets.empty()) {
    for (auto& [mid, s] : sinks_) targets.push_back(s.transport.get());
  }
  // The last target takes the buffer by move; those before it need copies.
  for (size_t i = 0; i < targets.size(); ++i) {
    if (i + 1 == targets.size()) {
      targets[i]->Rtcp(std::move(packet));
    } else {
      targets[i]->Rtcp(packet);
    }
  }
}

//  0                   1                   2                   3
//  0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
// +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
// |V=2|P|X|  CC   |M|     PT      |       sequence number         |
// |                           timestamp                           |
// |                             SSRC                              |
// |                 CSRC list (CC x 32 bits)                      |
// |   0xBEDE or 0x100x (RFC 8285)  |   extension length in words  |
// |                       extension elements                      |
std::optional<RtpDemuxer::RtpRouting> RtpDemuxer::ParseRtp(std::span<const uint8_t> p,
                                                          const std::vector<int>& mid_ids) {
  if (p.size() < 12 || (p[0] >> 6) != 2) return std::nullopt;
  RtpRouting r;
  r.payload_type = p[1] & 0x7f;
  r.ssrc = U32(p, 8);
  // CC counts four-byte CSRCs after the 12 fixed bytes: a first byte of 0x92 has X set and CC 2,
  // so the extension header starts at 20.
  size_t at = 12 + 4 * size_t(p[0] & 0x0f);
  if (at > p.size()) return std::nullopt;
  if (!(p[0] & 0x10) || mid_ids.empty()) return r;
  if (at + 4 > p.size()) return std::nullopt;
  const uint16_t profile = U16(p, at);
  // The length excludes the extension's own four-byte header: with `at` 20 and a length of 2
  // words, the elements end at 32.
  const size_t end = at + 4 + 4 * size_t(U16(p, at + 2));
  if (end > p.size()) return std::nullopt;
  const bool one_byte = profile == 0xBEDE;
  const bool two_byte = (profile & 0xfff0) == 0x1000;
  // An unknown profile leaves the packet routable by SSRC or payload type.
  if (!one_byte && !two_byte) return r;
  size_t i = at + 4;
  while (i < end) {
    int id;
    size_t len;
    if (one_byte) {
      if (p[i] == 0) {
        ++i;
        continue;
      }
      id = p[i] >> 4;
      if (id == 15) break;
      // The one-byte form stores the length less one: 0x31 is id 3 with 2 bytes of data.
      len = size_t(p[i] & 0x0f) + 1;
      ++i;
    } else {
      if (p[i] == 0) {
        ++i;
        continue;
      }
      if (i + 2 > end) break;
      id = p[i];
      len = p[i + 1];
      i += 2;
    }
    // An element running past the end stops the search but keeps the fields read so far.
    if (i + len > end) break;
    // Zero length can occur in the two-byte form and does not count as a mid.
    if (std::find(mid_ids.begin(), mid_ids.end(), id) != mid_ids.end() && len > 0) {
      r.mid = std::string(reinterpret_cast<const char*>(p.data() + i), len);
      break;
    }
    i += len;
  }
  return r;
}

// RFC 3550 6.4-6.6, RFC 4585 6.1, RFC 3611: every sub-packet starts with its sender (or first
// chunk's) SSRC; the reports, feedback and BYE name more.
std::vector<uint32_t> RtpDemuxer::RtcpSsrcs(std::span<const uint8_t> p) {
  std::vector<uint32_t> out;
  size_t at = 0;
  while (at + 4 <= p.size()) {
    if ((p[at] >> 6) != 2) break;
    // The field counts 32-bit words less one, so 6 means 28 bytes. The result is at least 4, which
    // keeps the loop advancing.
    const size_t len = (size_t(U16(p, at + 2)) + 1) * 4;
    if (at + len > p.size()) break;
    auto pkt = p.subspan(at, len);
    // A count of blocks, chunks or sources for types 200 to 203, but a format number for 205 and
    // 206.
    const int count = pkt[0] & 0x1f;
    const uint8_t type = pkt[1];
    if (len >= 8) out.push_back(U32(pkt, 4));
    if (type == 200 || type == 201) {  // SR, RR: report blocks of 24 bytes
      // An SR has 20 bytes of sender info before its blocks. With two blocks it is 76 bytes long
      // and they start at 28 and 52.
      size_t block = type == 200 ? 28 : 8;
      for (int b = 0; b < count && block + 24 <= len; ++b, block += 24) out.push_back(U32(pkt, block));
    } else if (type == 202) {  // SDES: chunks of SSRC and items, each padded to 32 bits
      size_t c = 4;
      for (int n = 0; n < count && c + 4 <= len; ++n) {
        // The first chunk's SSRC was already added above; the duplicate is harmless to the
        // membership tests in OnRtcp.
        out.push_back(U32(pkt, c));
        c += 4;
        while (c < len && pkt[c] != 0) {
          if (c + 2 > len) break;
          c += 2 + pkt[c + 1];
        }
        // Steps over the terminating zero and its padding. A chunk at 4 with one 3-byte item has
        // its zero at 13, and (13 + 4) & ~3 puts the next chunk at 16.
        c = (c + 4) & ~size_t(3);
      }
    } else if (type == 203) {  // BYE
      // Starts at 1 because the first source, at offset 4, is already in the list.
      for (int n = 1; n < count && 4 + 4 * size_t(n) + 4 <= len; ++n) out.push_back(U32(pkt, 4 + 4 * n));
    } else if ((type == 205 || type == 206) && len >= 12) {  // RTPFB, PSFB: the media source
      out.push_back(U32(pkt, 8));
      // REMB (PSFB 15, "REMB"): the SSRCs it applies to.
      if (type == 206 && count == 15 && len >= 20 && U32(pkt, 12) == 0x52454D42) {
        const int n = pkt[16];
        for (int k = 0; k < n && 20 + 4 * size_t(k) + 4 <= len; ++k) out.push_back(U32(pkt, 20 + 4 * k));
      }
    }
    at += len;
  }
  return out;
}

}  // namespace webrtc
