/*
 * Checks that the data channel controller hands its configured KCP conversation and DTLS role to
 * the transport for each stream it opens. A recording transport stands in for SCTP, accepts
 * everything and keeps the arguments of the OpenStream calls. The conversation and role are set
 * before the channels are created, because creation is what triggers the recorded calls.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/pc/data_channel_controller.h"

namespace webrtc {
namespace {

// Records how the data-channel layer opens streams.
class RecordingSctp : public cricket::SctpTransportInternal {
 public:
  void SetObserver(cricket::SctpTransportObserver*) override {}
  bool Start(int, int, int) override { return true; }
  // Forwards zeros, so a controller that used this short form would be caught by the expected
  // values below.
  bool OpenStream(int sid) override { return OpenStream(sid, 0, 0); }
  bool OpenStream(int sid, int conv, int role) override {
    opened.emplace_back(sid, conv, role);
    return true;
  }
  bool ResetStream(int) override { return true; }
  cricket::SendDataResult SendData(const cricket::SendDataParams&, const std::vector<uint8_t>&) override {
    return cricket::SDR_SUCCESS;
  }
  bool ReadyToSendData() const override { return true; }
  int max_message_size() const override { return 65536; }
  std::optional<int> max_outbound_streams() const override { return 1024; }
  std::optional<int> max_inbound_streams() const override { return 1024; }

  std::vector<std::tuple<int, int, int>> opened;
};

TEST(DataChannelControllerKcp, EveryStreamCarriesTheConfiguredConversation) {
  struct Case {
    int conv;
    rtc::SSLRole role;
    int expected_role;
  } cases[] = {{0x1234, rtc::SSL_CLIENT, 1}, {0x1234, rtc::SSL_SERVER, 0}, {0, rtc::SSL_CLIENT, 1}};
  for (const auto& c : cases) {
    RecordingSctp sctp;
    DataChannelController controller(&sctp);
    controller.SetKcpConversation(c.conv);
    controller.SetSslRole(c.role);
    ASSERT_TRUE(controller.CreateDataChannel("a", {}));
    // A second channel shows that the values go to later streams too, not just the first.
    ASSERT_TRUE(controller.CreateDataChannel("b", {}));
    ASSERT_EQ(sctp.opened.size(), 2u);
    for (const auto& [sid, conv, role] : sctp.opened) {
      EXPECT_EQ(conv, c.conv);
      EXPECT_EQ(role, c.expected_role);
    }
  }
}

}  // namespace
}  // namespace webrtc
