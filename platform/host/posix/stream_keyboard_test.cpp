/*
 * Polls a stream keyboard over a pipe that is first empty, then holds bytes, then has its writing
 * end closed.
 */
#include "platform/host/posix/keyboard.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace platform {
namespace {

TEST(StreamKeyboardTest, TakesBytesAsTheyComeAndReportsTheEnd)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix::StreamKeyboard keyboard(fds[0]);
    KeyBuffer buffer;
    EXPECT_TRUE(keyboard.Poll(buffer, true));
    EXPECT_TRUE(buffer.Empty());

    ASSERT_EQ(write(fds[1], "c\n", 2), 2);
    EXPECT_TRUE(keyboard.Poll(buffer, true));
    ASSERT_EQ(buffer.Size(), 2u);
    EXPECT_EQ(buffer.Pop(), RawKey::Ordinary('c'));
    // The newline written (10) must arrive as 13, a carriage return.
    EXPECT_EQ(buffer.Pop(), RawKey::Ordinary(13));

    // The pipe is drained and this was its only writer, so the next read meets end of file.
    close(fds[1]);
    EXPECT_FALSE(keyboard.Poll(buffer, true));
    EXPECT_EQ(keyboard.WaitDescriptor(), -1);
    close(fds[0]);
}

}  // namespace
}  // namespace platform
