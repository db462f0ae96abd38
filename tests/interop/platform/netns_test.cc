#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <string>

// Interop programs run in a namespace whose only interface is lo.
TEST(NetnsInterop, OnlyLoopbackIsVisible) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* i = list; i; i = i->ifa_next) EXPECT_EQ(std::string(i->ifa_name), "lo");
  freeifaddrs(list);
}
