/*
 * Checks how extension instances are built, cached, created uncached and destroyed for a type
 * name. A build needs a protocol and a conforming class registered under the same name in the
 * shared registry; the factory then keeps the instance in its own dictionary. The registry and the
 * `constructed` counter outlive a single test, so the fixture resets both.
 */
#include "sdk/MirelRtcRoom/common/RTCExtensionFactory.h"

#include <gtest/gtest.h>

#include <atomic>

#include "unit/sdk/config/RtcStateLogCapture.h"

namespace {

// A plug-in protocol and three candidate classes: one conforming, one not, one failing.
class TestBeautyProtocol : public virtual RTCExtensionObject {
 public:
  virtual bool beautyEnabled() const = 0;
};

// Counts constructor runs, which tells a cached instance from a rebuilt one.
std::atomic<int> constructed{0};

class TestBeautyPlugin : public TestBeautyProtocol {
 public:
  TestBeautyPlugin() { ++constructed; }
  bool beautyEnabled() const override { return true; }
};

// Derives from the extension base but not from TestBeautyProtocol, so it can be registered and
// still fails the conformance check.
class NotABeautyPlugin : public RTCExtensionObject {};

constexpr const char* kType = "TestRtcBeautyManager";

class RTCExtensionFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { constructed = 0; }
  // The registry is shared by the whole process. Names left behind would break the test that
  // starts with nothing registered.
  void TearDown() override {
    RTCExtensionRegistry::shared().unregisterProtocol(kType);
    RTCExtensionRegistry::shared().unregisterClass(kType);
  }
};

TEST_F(RTCExtensionFactoryTest, BuildCachesOneInstanceAndLogsOnce) {
  RTCExtensionRegistry::shared().registerProtocol<TestBeautyProtocol>(kType);
  RTCExtensionRegistry::shared().registerClass<TestBeautyPlugin>(kType);
  RtcStateLogCapture log;
  RTCExtensionFactory factory;
  EXPECT_TRUE(factory.buildInstanceForExtType(kType));
  // The second build finds the cached instance: it reports true again, but the constructor count
  // stays at 1 and the log line is not repeated.
  EXPECT_TRUE(factory.buildInstanceForExtType(kType));
  EXPECT_EQ(constructed, 1);
  EXPECT_EQ(log.count(std::string("[Ext] extension built: ") + kType), 1u);
  auto plugin = factory.getInstance<TestBeautyProtocol>(kType);
  ASSERT_NE(plugin, nullptr);
  EXPECT_TRUE(plugin->beautyEnabled());

  // Destroying drops the cache entry, so the next build runs the constructor again and the count
  // goes from 1 to 2.
  factory.destroyInstanceForExtType(kType);
  EXPECT_EQ(factory.getInstanceForExtType(kType), nullptr);
  EXPECT_TRUE(factory.buildInstanceForExtType(kType));
  EXPECT_EQ(constructed, 2);
  factory.destroyAllInstances();
  EXPECT_TRUE(factory.extDict().empty());
}

TEST_F(RTCExtensionFactoryTest, CreateMakesAFreshUncachedInstanceEachTime) {
  RTCExtensionRegistry::shared().registerProtocol<TestBeautyProtocol>(kType);
  RTCExtensionRegistry::shared().registerClass<TestBeautyPlugin>(kType);
  RTCExtensionFactory factory;
  // The static create call goes past the cache: two calls give two different objects, and the
  // dictionary of `factory` stays empty.
  auto a = RTCExtensionFactory::createInstanceForExtType(kType);
  auto b = RTCExtensionFactory::createInstanceForExtType(kType);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(factory.extDict().empty());
}

TEST_F(RTCExtensionFactoryTest, MissingOrNonConformingPluginsLeaveTheFeatureOff) {
  RtcStateLogCapture log;
  RTCExtensionFactory factory;
  // Nothing registered: the protocol is missing.
  EXPECT_FALSE(factory.buildInstanceForExtType(kType));
  EXPECT_TRUE(log.contains(std::string("[Ext] protocol not found: ") + kType));
  // Protocol without a class.
  RTCExtensionRegistry::shared().registerProtocol<TestBeautyProtocol>(kType);
  EXPECT_FALSE(factory.buildInstanceForExtType(kType));
  EXPECT_EQ(log.count(std::string("[Ext] class not found: ") + kType), 1u);
  // A class of that name that does not conform.
  RTCExtensionRegistry::shared().registerClass<NotABeautyPlugin>(kType);
  EXPECT_FALSE(factory.buildInstanceForExtType(kType));
  // A non-conforming class is logged with the same text as a missing one. The capture still holds
  // the line from the step before, so the count is now 2.
  EXPECT_EQ(log.count(std::string("[Ext] class not found: ") + kType), 2u);
  // A constructor that throws.
  RTCExtensionRegistry::shared().registerClass(
      kType, []() -> std::shared_ptr<RTCExtensionObject> { throw std::runtime_error("no"); });
  // The exception must not leave the build call; the failure shows as false and nothing is cached.
  EXPECT_FALSE(factory.buildInstanceForExtType(kType));
  EXPECT_TRUE(factory.extDict().empty());
  // Empty names.
  EXPECT_FALSE(factory.buildInstanceForExtType(""));
  EXPECT_EQ(RTCExtensionFactory::createInstanceForExtType(""), nullptr);
  EXPECT_EQ(factory.getInstanceForExtType(""), nullptr);
  // There is no result to compare here; the call only has to return normally for an empty name.
  factory.destroyInstanceForExtType("");
}

}  // namespace
