#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/RTCsubviewInfo.h"
#include "platform/ui/button.h"
#include "platform/ui/view.h"

// The video area of the call screen: the shown entries are subviews laid out by their number,
// the hidden ones wait for a free place. In the one-to-one watch scenario two entries get a
// layout of their own with three selectable remote sizes. Main thread.
class RTCSiglePageCallView : public platform::ui::View {
 public:
  // Entries keyed by user-id text, in the order they were first put in.
  using Table = std::vector<std::pair<std::string, RTCsubviewInfo>>;

  static std::shared_ptr<RTCSiglePageCallView> initWithFrame(const platform::ui::Rect& frame,
                                                             bool isWatch);

  void addRTCsubView(const std::string& uid, bool local, std::shared_ptr<platform::ui::View> view,
                     platform::ui::Size size, bool show);
  void removeRTCsubView(const std::string& uid);

  void layoutSubviews() override;
  void layoutSubviews1V1Watch(const std::vector<RTCsubviewInfo>& list);
  void updateRemoteVideoViewSize();
  static platform::ui::Rect tranctOriginRectToRealRect(platform::ui::Size videoSize,
                                                        const platform::ui::Rect& rect);
  void addToolsView();
  std::shared_ptr<platform::ui::Button> createBtn(const std::string& title);
  void onStyleChanged(const platform::ui::Control& sender);

  std::vector<std::string>& remoteUids() { return remoteUids_; }
  std::vector<std::string>& allAddedUids() { return allAddedUids_; }
  const Table& shownVideoViews() const { return shown_; }
  const Table& noShownVideoViews() const { return hidden_; }
  int currentStyle() const { return currentStyle_; }
  bool isWatch() const { return isWatch_; }
  const std::shared_ptr<platform::ui::Button>& style1() const { return style1_; }
  const std::shared_ptr<platform::ui::Button>& style2() const { return style2_; }
  const std::shared_ptr<platform::ui::Button>& style3() const { return style3_; }

  // The shown entries in layout order: the local ones, then the others.
  std::vector<RTCsubviewInfo> orderedShownEntries() const;

 private:
  RTCSiglePageCallView() = default;
  void place(const RTCsubviewInfo& entry, const platform::ui::Rect& rect, bool fit);

  bool isWatch_ = false;
  std::vector<std::string> remoteUids_;
  std::vector<std::string> allAddedUids_;
  Table shown_;
  Table hidden_;
  int currentStyle_ = 0;
  std::shared_ptr<platform::ui::Button> style1_, style2_, style3_;
};
