#include "platform/foundation/error.h"

namespace platform {

std::string Error::description() const {
  std::string text = "Error Domain=" + domain + " Code=" + std::to_string(code);
  if (userInfo.isObject() && userInfo.isMember("NSLocalizedDescription")) {
    text += " \"" + userInfo["NSLocalizedDescription"].asString() + "\"";
  }
  return text;
}

}  // namespace platform
