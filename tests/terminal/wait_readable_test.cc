// Both ways of waiting for input, on what the device waits on: a terminal
// (the program's side of a pseudo-terminal) and a pipe. The system's own
// way is one of them; macOS's is select, whose path is tried here too.

#include "terminal/wait_readable.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include "support/pty.h"

namespace {

const char* NameOf(WaitWay way) { return way == WaitWay::Poll ? "poll" : "select"; }

TEST(WaitReadable, BothWaysSeeTypingAPipeTheTimeLimitAndAHangUp) {
  for (WaitWay way : {WaitWay::Poll, WaitWay::Select}) {
    SCOPED_TRACE(NameOf(way));
    termios raw{};
    cfmakeraw(&raw);
    PtyPair pty;
    ASSERT_TRUE(OpenPty(80, 25, &raw, &pty));
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int both[2] = {pty.slave, pipeEnds[0]};
    bool ready[2] = {true, true};

    EXPECT_EQ(WaitReadable(both, ready, 2, 20, way), 0) << "nothing has come: the time limit";
    EXPECT_FALSE(ready[0]);
    EXPECT_FALSE(ready[1]);

    ASSERT_EQ(write(pty.master, "x", 1), 1);
    EXPECT_EQ(WaitReadable(both, ready, 2, 5000, way), 1);
    EXPECT_TRUE(ready[0]) << "a key typed on the terminal";
    EXPECT_FALSE(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(pty.slave, &byte, 1), 1);

    ASSERT_EQ(write(pipeEnds[1], "w", 1), 1);
    const int pipeAlone[2] = {-1, pipeEnds[0]};
    EXPECT_EQ(WaitReadable(pipeAlone, ready, 2, 5000, way), 1) << "a descriptor of -1 is left out";
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(ready[1]);

    // The emulator is gone: the wait ends, and the read says so.
    close(pty.master);
    pty.master = -1;
    EXPECT_EQ(WaitReadable(&pty.slave, ready, 1, 5000, way), 1);
    EXPECT_TRUE(ready[0]);
    EXPECT_LE(read(pty.slave, &byte, 1), 0);

    ClosePty(&pty);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
  }
}

}  // namespace
