/*
 * Checks a growable byte buffer and a buffer whose copies and slices share storage until one of
 * them is written. The shared kind is tested by comparing cdata() pointers for sharing and
 * contents for isolation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/rtc_base/buffer.h"
#include "engine/rtc_base/copy_on_write_buffer.h"

namespace rtc {
namespace {

TEST(BufferTest, GrowsAppendsAndMoves) {
  Buffer b;
  EXPECT_TRUE(b.empty());
  b.AppendData("abc", 3);
  b.AppendData(static_cast<uint8_t>('d'));
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(std::memcmp(b.data(), "abcd", 4), 0);
  b.SetSize(2);
  EXPECT_EQ(b.size(), 2u);
  // Shrinking changes only the size; the storage for the four bytes is kept.
  EXPECT_GE(b.capacity(), 4u);
  Buffer moved(std::move(b));
  EXPECT_EQ(moved.size(), 2u);
  // A moved-from buffer reports itself empty, which the tests hold as part of its contract.
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(moved, Buffer("ab", 2));
}

TEST(CopyOnWriteBufferTest, CopiesShareUntilOneWrites) {
  CopyOnWriteBuffer a(std::string("hello"));
  CopyOnWriteBuffer b = a;
  EXPECT_EQ(a.cdata(), b.cdata());
  EXPECT_TRUE(a.IsShared());
  // MutableData detaches `b` before handing out the pointer, so asking for it costs a copy while
  // storage is shared. Reads should go through cdata().
  b.MutableData()[0] = 'j';
  EXPECT_NE(a.cdata(), b.cdata());
  EXPECT_EQ(std::string(a.begin(), a.end()), "hello");
  EXPECT_EQ(std::string(b.begin(), b.end()), "jello");
  // With `b` on its own storage, `a` is the sole owner again.
  EXPECT_FALSE(a.IsShared());
}

TEST(CopyOnWriteBufferTest, SlicesAppendsAndShrinks) {
  CopyOnWriteBuffer a(std::string("0123456789"));
  CopyOnWriteBuffer s = a.Slice(2, 3);
  EXPECT_EQ(std::string(s.begin(), s.end()), "234");
  // A slice is a view at an offset into the same storage, not a copy.
  EXPECT_EQ(s.cdata(), a.cdata() + 2);
  s.AppendData("x", 1);  // detaches, the original is untouched
  EXPECT_EQ(std::string(s.begin(), s.end()), "234x");
  EXPECT_EQ(std::string(a.begin(), a.end()), "0123456789");
  CopyOnWriteBuffer c = a;
  // Shrinking one view must leave the length of the other at 10, so the size belongs to each
  // object and not to the storage.
  c.SetSize(4);
  EXPECT_EQ(std::string(c.begin(), c.end()), "0123");
  EXPECT_EQ(a.size(), 10u);
  c.SetSize(6);  // grows a shared view: must copy, not expose a's bytes as new
  EXPECT_EQ(std::string(a.begin(), a.end()), "0123456789");
  EXPECT_EQ(c.size(), 6u);
  c.Clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(CopyOnWriteBuffer(), CopyOnWriteBuffer(0));
}

}  // namespace
}  // namespace rtc
