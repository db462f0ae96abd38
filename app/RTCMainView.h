/*
 * Declares the first screen's view and the delegate it reports to. The view only collects input: a
 * press on the start button becomes one delegate call with room, user id and watch flag, and the
 * delegate decides what happens next.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/RTCTextField.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/view.h"

// Needed because the delegate takes a reference to the view before the class is defined.
class RTCMainView;

// Receives the entries exactly as typed, so an implementation must check them itself.
class RTCMainViewDelegate {
 public:
  virtual ~RTCMainViewDelegate() = default;
  virtual void mainViewDidInputRoom(RTCMainView& view, const std::string& room,
                                    const std::string& userId, bool isWatch) = 0;
};

// The first screen's view: logo, welcome texts, the user-id and room-name entries, the watch
// switch and the start button. Main thread.
class RTCMainView : public platform::ui::View {
 public:
  // The only way to create the view, which therefore always lives in a shared_ptr and has its
  // controls in place.
  static std::shared_ptr<RTCMainView> initWithFrame(const platform::ui::Rect& frame);

  void layoutSubviews() override;
  void setParams(const std::string& userId, const std::string& roomName);
  void onStartCall();
  // Nothing to do on a change, as onStartCall reads the switch when the button is pressed.
  void onSwitchChanged() {}
  // The marketing name of the device model, or nullopt.
  static std::optional<std::string> judgeDevice();
  static std::optional<std::string> deviceNameForMachine(const std::string& machine);

  // Held weakly, because the delegate normally owns the view.
  void setDelegate(std::weak_ptr<RTCMainViewDelegate> delegate) { delegate_ = delegate; }

  const std::shared_ptr<RTCTextField>& roomText() const { return roomText_; }
  const std::shared_ptr<RTCTextField>& userId() const { return userId_; }
  const std::shared_ptr<platform::ui::Switch>& isWatch() const { return isWatch_; }
  const std::shared_ptr<platform::ui::Button>& startCallButton() const { return startCallButton_; }
  const std::shared_ptr<platform::ui::ImageView>& logoImageView() const { return logoImageView_; }
  const std::shared_ptr<platform::ui::Label>& welcomLabel() const { return welcomLabel_; }
  const std::shared_ptr<platform::ui::Label>& entryRoomLabel() const { return entryRoomLabel_; }
  const std::shared_ptr<platform::ui::Label>& watchLable() const { return watchLable_; }
  const std::shared_ptr<platform::ui::Label>& serviceProviderLabel() const { return serviceProviderLabel_; }

 private:
  RTCMainView() = default;

  std::shared_ptr<RTCTextField> roomText_;
  std::shared_ptr<RTCTextField> userId_;
  std::shared_ptr<platform::ui::Label> watchLable_;
  std::shared_ptr<platform::ui::Switch> isWatch_;
  std::shared_ptr<platform::ui::Button> startCallButton_;
  // Null until the first layout loads it.
  std::shared_ptr<platform::ui::Image> image_;
  std::shared_ptr<platform::ui::ImageView> logoImageView_;
  std::shared_ptr<platform::ui::Label> welcomLabel_;
  std::shared_ptr<platform::ui::Label> entryRoomLabel_;
  std::shared_ptr<platform::ui::Label> serviceProviderLabel_;
  std::weak_ptr<RTCMainViewDelegate> delegate_;
};
