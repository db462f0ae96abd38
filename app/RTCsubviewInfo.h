#pragma once

#include <memory>
#include <string>

#include "platform/ui/view.h"

// One entry of the video grid: a view, whose user it shows and the video size it is fitted to.
struct RTCsubviewInfo {
  bool isLocal = false;
  std::string userId;
  std::shared_ptr<platform::ui::View> showView;
  platform::ui::Size videoResolution;

  static RTCsubviewInfo initWithParams(bool local, std::string uid,
                                       std::shared_ptr<platform::ui::View> view,
                                       platform::ui::Size size) {
    return {local, std::move(uid), std::move(view), size};
  }
};
