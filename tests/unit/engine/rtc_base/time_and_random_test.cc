/*
 * Exercises time functions under a scoped fake clock, an incremental CRC-32, and random strings
 * and ids. The tests share no state, and the fake clock lives in an inner block so that the last
 * time check reads the real clock again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/rtc_base/crc32.h"
#include "engine/rtc_base/crypto_random.h"
#include "engine/rtc_base/time_utils.h"

namespace rtc {
namespace {

TEST(TimeUtilsTest, FakeClockDrivesTimeAndSystemClockComesBack) {
  const int64_t before = TimeMillis();
  {
    ScopedFakeClock clock;
    clock.SetTimeMicros(5'000'000);
    EXPECT_EQ(TimeMillis(), 5000);
    clock.AdvanceTimeMillis(250);
    EXPECT_EQ(TimeMillis(), 5250);
    EXPECT_EQ(TimeMicros(), 5'250'000);
    EXPECT_EQ(TimeAfter(10), 5260);
  }
  EXPECT_GE(TimeMillis(), before);
}

TEST(Crc32Test, MatchesTheCheckValueAndContinues) {
  EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(ComputeCrc32("", 0), 0u);
  // The CRC of "1234" is the starting value for "56789", so two calls must give the result of one
  // call over nine digits.
  EXPECT_EQ(UpdateCrc32(ComputeCrc32("1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(CryptoRandomTest, StringsUseTheIceCharactersAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string s = CreateRandomString(24);
    ASSERT_EQ(s.size(), 24u);
    // The cast keeps a negative char out of isalnum, where it would be undefined behaviour.
    for (char c : s) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/');
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 50u);
  std::string digits;
  ASSERT_TRUE(CreateRandomString(100, "01", &digits));
  EXPECT_EQ(digits.find_first_not_of("01"), std::string::npos);
  EXPECT_FALSE(CreateRandomString(4, "", &digits));
  EXPECT_NE(CreateRandomNonZeroId(), 0u);
  EXPECT_NE(CreateRandomId64(), CreateRandomId64());
}

}  // namespace
}  // namespace rtc
