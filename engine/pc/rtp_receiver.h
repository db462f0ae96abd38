#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/api/media_stream_interface.h"
#include "engine/api/rtp_parameters.h"

namespace webrtc {

// The receiving half of a transceiver: the remote track (made with the transceiver) and the streams
// the remote description puts it in. Thread-safe.
class RtpReceiver {
 public:
  RtpReceiver(std::string kind, std::string id);

  const std::string& id() const { return id_; }
  const std::string& media_type() const { return kind_; }
  std::shared_ptr<MediaStreamTrackInterface> track() const { return track_; }
  std::vector<std::string> stream_ids() const;
  std::vector<std::shared_ptr<MediaStreamInterface>> streams() const;
  void SetStreams(const std::vector<std::string>& stream_ids);
  std::vector<uint32_t> ssrcs() const;
  void SetSsrcs(std::vector<uint32_t> ssrcs);
  RtpParameters GetParameters() const;
  void SetParameters(RtpParameters p);
  // Whether the current remote description sends on this receiver's section.
  bool remote_sending() const;
  void set_remote_sending(bool sending);

 private:
  const std::string kind_;
  const std::string id_;
  std::shared_ptr<MediaStreamTrackInterface> track_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<MediaStreamInterface>> streams_;
  std::vector<uint32_t> ssrcs_;
  RtpParameters parameters_;
  bool remote_sending_ = false;
};

}  // namespace webrtc
