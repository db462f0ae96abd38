#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {

enum class AlertActionStyle { kDefault, kCancel, kDestructive };

struct AlertAction {
  std::string title;
  AlertActionStyle style = AlertActionStyle::kDefault;
  std::function<void(const AlertAction&)> handler;
};

// A modal message with buttons; a button dismisses the alert and then runs its handler.
class AlertController : public ViewController {
 public:
  static std::shared_ptr<AlertController> alertControllerWithTitle(std::string title,
                                                                   std::string message);

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  void addAction(AlertAction action) { actions_.push_back(std::move(action)); }
  const std::vector<AlertAction>& actions() const { return actions_; }
  // What a tap on the button does.
  void selectAction(size_t index);

  void loadView() override;

 private:
  class AlertView;

  std::string title_;
  std::string message_;
  std::vector<AlertAction> actions_;
};

}  // namespace platform::ui
