#pragma once

#include <json/value.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// One session description kept as text, cut into its session-level lines and its media sections
// keyed by mid, for the subscriber's incremental ("partial") offers and answers. Works on SDP text
// line by line and knows nothing else of SDP. Not thread-safe: owned by one queue.
class RTCSDPUtils {
 public:
  // A description as the media engine takes it: the type text ("offer", "pranswer", "answer",
  // "rollback") and the SDP.
  struct SessionDescription {
    std::string type;
    std::string sdp;
  };

  RTCSDPUtils() = default;
  explicit RTCSDPUtils(const std::string& sdp) { initWithSDP(sdp); }

  // {"type", "sdp"} to a description; nullopt for anything else or an unknown type.
  static std::optional<SessionDescription> descriptionFromJSONDictionary(const Json::Value& dict);

  void initWithSDP(const std::string& sdp);
  std::string sdpString() const;
  std::string createNewSDPWithPartialSDP(const std::string& partialSdp);
  // The text with "a=inactive" after each "m=application" line when not active.
  static std::string sdpCheckDataChannelAttr(const std::string& sdp, bool active);
  // The sections of the full text that differ from the kept ones; the full text is kept afterwards.
  std::string getPartialSDPWithTotalSDP(const std::string& totalSdp, bool active);
  // The description with the payload types of the codec first on its "m=video" line.
  static SessionDescription descriptionForDescription(const SessionDescription& description,
                                                      const std::string& preferredVideoCodec);

  // Session-level lines (every line before the first "m=", the BUNDLE line excepted).
  const std::vector<std::string>& headers() const { return headers_; }
  // Media sections by mid, each from its "m=" line on.
  const std::map<std::string, std::vector<std::string>>& streams() const { return streams_; }
  bool hasBundle() const { return hasBundle_; }

  // Mids in the order the text is rebuilt: integers by value, then the others by text.
  static std::vector<std::string> orderedMids(const std::vector<std::string>& mids);

 private:
  std::string build(const std::vector<std::string>& mids,
                    const std::map<std::string, std::vector<std::string>>& sections) const;

  std::vector<std::string> headers_;
  std::map<std::string, std::vector<std::string>> streams_;
  bool hasBundle_ = false;
};
