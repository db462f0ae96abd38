#include "engine/media/sctp/usrsctp_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/media/sctp/sctp_transport.h"
#include "unit/engine/sctp/sctp_test_thread.h"

namespace cricket {
namespace {

// Transports made and dropped on several threads at once share one stack and one transport map.
TEST(UsrSctpLibrary, TransportsOnManyThreadsShareTheStack) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      sctp_test::TestNetworkThread net;
      net.Invoke([&] {
        std::vector<std::unique_ptr<SctpTransport>> transports;
        for (int i = 0; i < 3; ++i) {
          transports.push_back(std::make_unique<SctpTransport>(net.Poster()));
          EXPECT_TRUE(transports.back()->Start(5000, 5000, 1024));
        }
        transports.clear();
        return 0;
      });
    });
  }
  for (auto& t : threads) t.join();
  // Nothing is registered any more.
  EXPECT_FALSE(UsrSctpLibrary::WithTransport(1, [](SctpTransport&) {}));
}

}  // namespace
}  // namespace cricket
