/*
 * Splits an SDP into session lines (headers_), media sections by mid (streams_) and a flag for the
 * BUNDLE line, and writes it back from these. getPartialSDPWithTotalSDP compares a full SDP with
 * the kept sections, returns the new or changed ones and keeps the full one as the new state;
 * createNewSDPWithPartialSDP goes the other way and merges a partial SDP into the state. Both
 * change the object, so their results depend on earlier calls. sdpCheckDataChannelAttr and
 * descriptionForDescription work only on the text they are given.
 */
#include "sdk/util/RTCSDPUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "sdk/util/RTCLogging.h"
#include "sdk/util/RTCSDPLineMatch.h"

namespace {

constexpr const char kBundle[] = "a=group:BUNDLE";
constexpr const char kMid[] = "a=mid:";

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// Lines of an SDP: CR LF is the rule, a bare LF is taken too; the CR never stays in a line.
std::vector<std::string> splitLines(const std::string& sdp) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // A break at the end of the text adds no empty last line, so a caller that needs to know about
  // it must look itself.
  while (pos < sdp.size()) {
    size_t end = sdp.find('\n', pos);
    if (end == std::string::npos) end = sdp.size();
    std::string line = sdp.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::optional<long long> integerMid(const std::string& mid) {
  long long value = 0;
  auto [end, ec] = std::from_chars(mid.data(), mid.data() + mid.size(), value);
  // The whole text must be a number that fits: "12" passes, while "", "1a" and "+1" do not.
  if (ec != std::errc() || end != mid.data() + mid.size() || mid.empty()) return std::nullopt;
  return value;
}

std::vector<std::string> keysOf(const std::map<std::string, std::vector<std::string>>& sections) {
  std::vector<std::string> mids;
  for (const auto& [mid, lines] : sections) mids.push_back(mid);
  return mids;
}

}  // namespace

std::optional<RTCSDPUtils::SessionDescription> RTCSDPUtils::descriptionFromJSONDictionary(const Json::Value& dict) {
  if (!dict.isObject()) return std::nullopt;
  const Json::Value* type = dict.find("type", "type" + 4);
  const Json::Value* sdp = dict.find("sdp", "sdp" + 3);
  if (!type || !type->isString() || !sdp || !sdp->isString()) return std::nullopt;
  std::string t = type->asString();
  if (t != "offer" && t != "pranswer" && t != "answer" && t != "rollback") return std::nullopt;
  return SessionDescription{t, sdp->asString()};
}

std::vector<std::string> RTCSDPUtils::orderedMids(const std::vector<std::string>& mids) {
  std::vector<std::string> out = mids;
  // Numbers come first by value, then other mids by their bytes: "audio", "10", "2" becomes "2",
  // "10", "audio". "1" and "01" compare equal and keep their input order.
  std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    auto ia = integerMid(a), ib = integerMid(b);
    if (ia && ib) return *ia < *ib;
    if (ia || ib) return ia.has_value();
    return a < b;
  });
  return out;
}

// Session lines are everything before the first "m=" line, also those after the BUNDLE line (a
// server puts its session attributes there); a section runs from its "m=" line to the next and is
// registered under its "a=mid:" value. A section without a mid cannot be addressed and is dropped.
void RTCSDPUtils::initWithSDP(const std::string& sdp) {
  headers_.clear();
  streams_.clear();
  hasBundle_ = false;
  std::vector<std::string> current;
  std::optional<std::string> currentMid;
  bool inSection = false;
  auto finish = [&] {
    // A later section with the same mid replaces the earlier one.
    if (inSection && currentMid) streams_[*currentMid] = current;
    current.clear();
    currentMid.reset();
  };
  for (const auto& line : splitLines(sdp)) {
    if (line.empty()) continue;
    // The line itself is not kept, since build writes a new one from the mids it is given.
    if (startsWith(line, kBundle)) {
      hasBundle_ = true;
    } else if (startsWith(line, "m=")) {
      finish();
      inSection = true;
      current.push_back(line);
    } else if (!inSection) {
      headers_.push_back(line);
    } else {
      current.push_back(line);
      if (startsWith(line, kMid)) currentMid = line.substr(sizeof(kMid) - 1);
    }
  }
  // No "m=" line follows the last section, so it is stored here.
  finish();
}

// Puts out session lines, then the BUNDLE line, then the sections in mid order, which may differ
// from their order in the input. headers_ and hasBundle_ come from the object, the sections from
// the caller.
std::string RTCSDPUtils::build(const std::vector<std::string>& mids,
                               const std::map<std::string, std::vector<std::string>>& sections) const {
  std::vector<std::string> lines = headers_;
  std::vector<std::string> order = orderedMids(mids);
  // Without a BUNDLE group in the description none is invented.
  if (hasBundle_) {
    std::string bundle = kBundle;
    for (const auto& mid : order) bundle += " " + mid;
    lines.push_back(bundle);
  }
  for (const auto& mid : order) {
    auto it = sections.find(mid);
    if (it != sections.end()) lines.insert(lines.end(), it->second.begin(), it->second.end());
  }
  return joinLines(lines);
}

std::string RTCSDPUtils::sdpString() const { return build(keysOf(streams_), streams_); }

std::string RTCSDPUtils::createNewSDPWithPartialSDP(const std::string& partialSdp) {
  RTCSDPUtils partial(partialSdp);
  // Sections are replaced whole, and those the partial SDP does not name stay.
  for (const auto& [mid, lines] : partial.streams_) streams_[mid] = lines;
  // Session lines are taken over only while there are none; otherwise those of the partial SDP are
  // ignored.
  if (headers_.empty()) {
    headers_ = partial.headers_;
    hasBundle_ = partial.hasBundle_;
  }
  return sdpString();
}

std::string RTCSDPUtils::sdpCheckDataChannelAttr(const std::string& sdp, bool active) {
  if (active) return sdp;
  std::vector<std::string> lines = splitLines(sdp);
  // splitLines loses the final break, so it is noted here and put back at the end.
  bool endsWithBreak = !sdp.empty() && sdp.back() == '\n';
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out.push_back(lines[i]);
    bool already = i + 1 < lines.size() && lines[i + 1] == "a=inactive";
    if (startsWith(lines[i], "m=application") && !already) out.push_back("a=inactive");
  }
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) text += "\r\n";
    text += out[i];
  }
  if (endsWithBreak) text += "\r\n";
  return text;
}

std::string RTCSDPUtils::getPartialSDPWithTotalSDP(const std::string& totalSdp, bool active) {
  RTCSDPUtils total(sdpCheckDataChannelAttr(totalSdp, active));
  std::vector<std::string> changed;
  for (const auto& [mid, lines] : total.streams_) {
    // Must run before streams_ is replaced below. With 0 and 1 kept and a total of 0, a different
    // 1 and a new 2, changed holds 1 and 2, and the BUNDLE line names just these.
    auto kept = streams_.find(mid);
    if (kept == streams_.end() || kept->second != lines) changed.push_back(mid);
  }
  // build reads these two members, so they are set before it; total.streams_ may be moved only
  // after it.
  headers_ = total.headers_;
  hasBundle_ = total.hasBundle_;
  std::string partial = build(changed, total.streams_);
  streams_ = std::move(total.streams_);
  return partial;
}

RTCSDPUtils::SessionDescription RTCSDPUtils::descriptionForDescription(const SessionDescription& description,
                                                                       const std::string& preferredVideoCodec) {
  std::vector<std::string> lines;
  size_t pos = 0;
  const std::string& sdp = description.sdp;
  // Splitting on CR LF here keeps empty lines, also the one after a final break, so joining
  // restores the text.
  while (true) {
    size_t end = sdp.find("\r\n", pos);
    lines.push_back(sdp.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    if (end == std::string::npos) break;
    pos = end + 2;
  }
  // Only the first video section is reordered. The iterator stays valid because lines does not
  // grow after this.
  auto video = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return startsWith(l, "m=video"); });
  if (video == lines.end()) {
    RTCLogInfo("No m=video line, so can't prefer %s", preferredVideoCodec.c_str());
    return description;
  }
  std::vector<std::string> payloads;
  for (const auto& line : lines) {
    std::string pt = RTCSDPLineMatch::rtpmapPayload(line, preferredVideoCodec, true);
    // Several video sections may map the codec to the same number: it is listed once.
    if (!pt.empty() && std::find(payloads.begin(), payloads.end(), pt) == payloads.end()) payloads.push_back(pt);
  }
  if (payloads.empty()) {
    RTCLogInfo("No payload types found for %s", preferredVideoCodec.c_str());
    return description;
  }
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    size_t space = video->find(' ', start);
    fields.push_back(video->substr(start, space == std::string::npos ? std::string::npos : space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  // The first three fields are media, port and protocol; payload types start at the fourth.
  if (fields.size() <= 3) {
    RTCLogInfo("Wrong SDP media description format: %s", video->c_str());
    return description;
  }
  std::vector<std::string> reordered(fields.begin(), fields.begin() + 3);
  reordered.insert(reordered.end(), payloads.begin(), payloads.end());
  // With 98 preferred, "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98" ends in "98 96 97"; the others keep
  // their order.
  for (size_t i = 3; i < fields.size(); ++i) {
    if (std::find(payloads.begin(), payloads.end(), fields[i]) == payloads.end()) reordered.push_back(fields[i]);
  }
  std::string line;
  for (size_t i = 0; i < reordered.size(); ++i) line += (i ? " " : "") + reordered[i];
  *video = line;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return SessionDescription{description.type, out};
}
