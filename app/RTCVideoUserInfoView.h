#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

// A small label with a user id, shown over a video view.
class RTCVideoUserInfoView : public platform::ui::View {
 public:
  explicit RTCVideoUserInfoView(const platform::ui::Rect& frame);
  static std::shared_ptr<RTCVideoUserInfoView> initWithFrame(const platform::ui::Rect& frame);

  void layoutSubviews() override;
  void setupUserId(int64_t userId);
  const std::shared_ptr<platform::ui::Label>& nameLabel() const { return nameLabel_; }

 private:
  std::shared_ptr<platform::ui::Label> nameLabel_;
};
