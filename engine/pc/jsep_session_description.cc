/*
 * Converts SDP type names to and from SdpType and builds session descriptions and ICE candidates
 * from their SDP text. Text that does not parse gives a null pointer, with the reason in `error`.
 */
#include "engine/api/jsep.h"

namespace webrtc {

const char* SdpTypeToString(SdpType type) {
  switch (type) {
    case SdpType::kOffer: return "offer";
    case SdpType::kPrAnswer: return "pranswer";
    case SdpType::kAnswer: return "answer";
    case SdpType::kRollback: return "rollback";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

std::optional<SdpType> SdpTypeFromString(const std::string& type) {
  if (type == "offer") return SdpType::kOffer;
  if (type == "pranswer") return SdpType::kPrAnswer;
  if (type == "answer") return SdpType::kAnswer;
  if (type == "rollback") return SdpType::kRollback;
  return std::nullopt;
}

std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(SdpType type, const std::string& sdp,
                                                                      SdpParseError* error) {
  // A rollback carries no description, so the text is not parsed and `error` is left untouched.
  if (type == SdpType::kRollback)
    return std::make_unique<SessionDescriptionInterface>(type, cricket::SessionDescription());
  auto desc = SdpDeserialize(sdp, error);
  if (!desc) return nullptr;
  return std::make_unique<SessionDescriptionInterface>(type, std::move(*desc));
}

std::unique_ptr<IceCandidateInterface> CreateIceCandidate(const std::string& sdp_mid, int sdp_mline_index,
                                                          const std::string& sdp, SdpParseError* error) {
  auto c = SdpDeserializeCandidate(sdp);
  if (!c) {
    if (error) {
      // At most the first 200 characters are kept, so a huge bad input is not copied whole into
      // the error. `error` may be null.
      error->line = sdp.substr(0, 200);
      error->description = "Invalid candidate";
    }
    return nullptr;
  }
  return std::make_unique<IceCandidateInterface>(sdp_mid, sdp_mline_index, std::move(*c));
}

}  // namespace webrtc
