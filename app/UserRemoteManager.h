#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/RTCVideoUserInfoView.h"
#include "platform/ui/image_view.h"
#include "sdk/MirelRtcRoom/videoview/RTCRemoteVideoView.h"

// One remote user of the room: the video holder, its user-id label and its placeholder image.
struct RTCRemoteVideoViewInfo {
  bool isSubScribed = false;
  std::shared_ptr<RTCRemoteVideoView> videoView;
  std::shared_ptr<RTCVideoUserInfoView> userInfoView;
  std::shared_ptr<platform::ui::ImageView> defaultImageView;
  int64_t userId = 0;
};

// The demo's one list of the remote users, in join order, at most one record per user id.
// It listens to the remote views' size reports and passes them on. Main thread only.
class UserRemoteManager : public RTCRemoteVideoViewDelegate {
 public:
  using Record = std::shared_ptr<RTCRemoteVideoViewInfo>;

  static std::shared_ptr<UserRemoteManager> instance();

  std::vector<Record>& remoteViewsGroup() { return remoteViewsGroup_; }
  void remoteAllRemove();
  void remoteUserJoin(int64_t userId);
  void remoteUserLeave(int64_t userId);
  Record remoteUserQuery(int64_t userId) const;
  void remoteUserSubStatus(int64_t userId, bool subscribe);
  std::vector<Record> remoteSubScribedUsers() const;
  std::vector<Record> remoteAllUsers() const { return remoteViewsGroup_; }
  size_t remoteSubscribeNumers() const;
  Record newVideoViewInfo();

  void setVideoViewDelegate(std::weak_ptr<RTCRemoteVideoViewDelegate> delegate) { videoViewDelegate_ = delegate; }
  std::shared_ptr<RTCRemoteVideoViewDelegate> videoViewDelegate() const { return videoViewDelegate_.lock(); }
  Record shareScreenInfo() const { return shareScreenInfo_; }

  void remoteVideoViewDidChangeVideoSize(RTCRemoteVideoView& view, double width,
                                         double height) override;

 private:
  std::weak_ptr<RTCRemoteVideoViewDelegate> videoViewDelegate_;
  std::vector<Record> remoteViewsGroup_;
  Record shareScreenInfo_;
};
