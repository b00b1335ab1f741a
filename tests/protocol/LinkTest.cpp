// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/link/Machine.h"
#include "support/Bytes.h"
#include "support/RecordingFrontend.h"
#include "support/ScriptedPort.h"

namespace s9 {
namespace {

using test::Hex;
using test::RecordingFrontend;
using test::ScriptedPort;

// Drives a Machine against a scripted serial port and a recording frontend, then checks the bytes
// sent, the return codes, the logged lines and the time spent waiting. A test queues bytes with
// Incoming or scripts the reply to a request, calls the Machine, and reads the result from the
// port and the frontend. Time is the port's own millisecond counter, so even minutes of waiting
// are compared as numbers. From receive, 0 means a block arrived, -1 a failure or an abort, and -2
// silence. The later tests cover the state that commands share: the busy counter and the stop
// request.
class Link : public ::testing::Test {
 protected:
  // At 38400 baud the silence timeout is 3 seconds and hardware flow control is off; the tests
  // that expect 3000 ms or an unchanged rate rest on this.
  Link() { machine.ConfigurePort(38400); }

  std::vector<std::string> Lines() const { return fe.lines; }

  ScriptedPort port;
  RecordingFrontend fe;
  // Must stay below port and fe: members are built in declaration order, and this one is
  // constructed from both.
  Machine machine{port, fe};
};

TEST_F(Link, FixedMessagesOnTheWire) {
  ASSERT_TRUE(machine.SendRequest(5, kFuncRequestSampleHeader, false));
  ASSERT_TRUE(machine.SendDumpRequest(0x123, false));
  ASSERT_TRUE(machine.SendHandshake(ACK));
  // The channel 5 lands just after the 40, and the dump number 0x123 goes out low byte first, as
  // 23 01.
  EXPECT_EQ(port.sent, Hex("F0 47 00 04 40 05 00 F7  F0 7E 00 23 01 F7  F0 7E 7F F7"));
}

TEST_F(Link, LeadDelayWaitsBeforeSending) {
  port.Script(Hex("F0 47 00 03 40 00 00 F7"));
  ASSERT_TRUE(machine.SendRequest(0, kFuncRequestCatalog, true));
  ASSERT_TRUE(machine.SendHandshake(ACK));
  // Both times are equal because the clock already stood at the delay when the handshake left. A
  // handshake that waited too would show twice kLeadDelayMs.
  EXPECT_EQ(port.putTimes, (std::vector<int64_t>{kLeadDelayMs, kLeadDelayMs}))
      << "the request waits before it is queued; handshakes never wait";
}

TEST_F(Link, FramedReceiveTakesOneMessage) {
  port.Incoming(Hex("F0 47 00 0B 40 00 00 55 F7  F0 01"));
  ASSERT_EQ(machine.receive(0), 0);
  // The first F7 is the ninth byte, so nine bytes form the message and F0 01 are left for the next
  // receive.
  EXPECT_EQ(machine.Received().size(), 9u);
  EXPECT_EQ(port.InQueueUsed(), 2u) << "bytes after the end stay in the queue";
}

TEST_F(Link, CountedReceiveAcceptsAnyFirstByteAndStopsAtCountOrEex) {
  std::vector<uint8_t> block(19, 0x11);
  block[0] = 0xF7;  // the first byte never ends a block
  port.Incoming(block);
  // A count other than 0 selects the counted receive: no BEX is needed, and the block is complete
  // at 19 bytes without an EEX.
  ASSERT_EQ(machine.receive(19), 0);
  EXPECT_EQ(machine.Received().size(), 19u);

  port.Incoming(Hex("F7 01 02 F7 03 04"));
  ASSERT_EQ(machine.receive(19), 0);
  // The F7 at index 0 is taken as data and the one at index 3 ends the block, so four of the six
  // bytes belong to it.
  EXPECT_EQ(machine.Received().size(), 4u) << "a later EEX ends the block";
}

TEST_F(Link, LargestMessageFitsAndOneMoreByteOverruns) {
  std::vector<uint8_t> message(Machine::TempArrayCapacity, 0x01);
  message.front() = BEX;
  message.back() = EEX;
  port.Incoming(message);
  ASSERT_EQ(machine.receive(0), 0);
  EXPECT_EQ(machine.Received().size(), 4565u);

  // Now 4566 bytes with no EEX among them: the buffer is full after 4565 and no end has been seen,
  // so the receive fails with one byte unread.
  message.back() = 0x02;
  message.push_back(0x03);
  port.Incoming(message);
  EXPECT_EQ(machine.receive(0), -1);
  EXPECT_EQ(machine.Received().size(), 4565u);
  EXPECT_EQ(port.InQueueUsed(), 1u) << "the extra byte stays in the queue";
  EXPECT_EQ(Lines(), std::vector<std::string>{"receive buffer overrun!"});
}

TEST_F(Link, FramedReceiveRefusesAFirstByteOtherThanBex) {
  port.Incoming(Hex("41 F0 F7"));
  EXPECT_EQ(machine.receive(0), -1);
  EXPECT_EQ(machine.Received().size(), 0u);
  EXPECT_EQ(port.InQueueUsed(), 0u) << "what follows the noise is dropped with it";
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "expected BEX but got: 0x41",
                         "machine seems to be sending to us as a master... cycle its power and "
                         "try again!"}));
}

TEST_F(Link, SilenceTimeoutDependsOnTheBaudRate) {
  // 19200 and 9600 sit on either side of the step from 3 to 5 seconds; 115200 and 300 show that
  // the value holds further out.
  struct Case {
    int baud;
    int64_t silenceMs;
  } cases[] = {{115200, 3000}, {19200, 3000}, {9600, 5000}, {300, 5000}};
  for (const auto& c : cases) {
    // Each case gets its own port, frontend and machine, so the clock and the log carry nothing
    // over from the case before.
    ScriptedPort p;
    RecordingFrontend f;
    Machine m(p, f);
    m.ConfigurePort(c.baud);
    EXPECT_EQ(m.TimeoutSeconds() * 1000, c.silenceMs);
    const int64_t start = p.now;
    EXPECT_EQ(m.receive(0), -2) << c.baud;
    EXPECT_EQ(p.now - start, c.silenceMs) << c.baud;
    EXPECT_TRUE(f.lines.empty()) << "a timeout is the caller's to report";
  }
}

TEST_F(Link, TimeoutMeasuresSilenceNotTheWholeTransfer) {
  // A byte every 2.5 s keeps a 3-second receive alive for 10 s.
  const std::vector<uint8_t> message = Hex("F0 01 02 03 F7");
  std::size_t delivered = 0;
  port.onWait = [&](int64_t now) {
    // Byte n, counted from 0, is due at 2500 * (n + 1) ms: the first at 2500, the fifth at 12500.
    // Each gap is under the 3000 ms limit, though the whole transfer is far over it.
    if (delivered < message.size() && now >= 2500 * static_cast<int64_t>(delivered + 1)) {
      port.Incoming({message[delivered++]});
    }
  };
  EXPECT_EQ(machine.receive(0), 0);
  EXPECT_EQ(machine.Received().size(), 5u);
  EXPECT_GE(port.now, 12500);
}

TEST_F(Link, TransmitDropsStaleBytesFirst) {
  port.Incoming(Hex("F0 7E 7F F7 99"));
  port.Script(Hex("F0 47 00 03 40 00 00 F7"), Hex("F0 47 00 0B 40 00 00 00 F7"));
  ASSERT_TRUE(machine.SendRequest(0, kFuncRequestCatalog, false));
  ASSERT_EQ(machine.receive(0), 0);
  // Index 3 tells the two apart: it is 0B in the scripted reply but F7 in the stale handshake.
  EXPECT_EQ(machine.Received()[3], 0x0B) << "the reply, not the stale handshake";
}

TEST_F(Link, StuckTransmitQueueFailsTheSend) {
  port.stalled = true;
  ASSERT_TRUE(machine.SendHandshake(ACK)) << "the first block fits the empty queue";
  EXPECT_FALSE(machine.SendHandshake(ACK));
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"rs232 transmit timeout (previous bytes in Tx buffer!)",
                                      "unable to verify empty transmit buffer..."}));
  // Only the second send waited, for one full 3-second timeout; the first returned at once and
  // left its bytes in the queue.
  EXPECT_EQ(port.now, 3000);

  fe.lines.clear();
  // A receive also checks first that the transmit queue has emptied, so it fails with -1 here
  // instead of listening and returning -2.
  EXPECT_EQ(machine.receive(0), -1);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"rs232 transmit timeout (previous bytes in Tx buffer!)",
                                      "unable to verify empty transmit buffer (receive())..."}));
}

TEST_F(Link, SlowLineThatKeepsDrainingNeverTimesOut) {
  // A 4565-byte program at 300 baud takes about two and a half minutes on the
  // line; the waits only give up when the line stops taking bytes.
  machine.ConfigurePort(300);
  // 300 baud at ten bits on the line for each byte gives 30 bytes per second.
  port.drainBytesPerSecond = 30;
  std::vector<uint8_t> program(4565, 0x11);
  ASSERT_TRUE(machine.TransmitBlock(static_cast<int>(program.size()), program.data(), false));
  EXPECT_EQ(port.sent, program);
  EXPECT_EQ(machine.WaitTxCom(machine.TimeoutSeconds(), 0), 0);
  // 4565 bytes / 30 per second is about 152 seconds, some thirty times the 5-second timeout at
  // this rate, so a limit on the total time would have failed.
  EXPECT_GE(port.now, 150000);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(Link, EscapeDuringAReceiveEndsIt) {
  port.onWait = [&](int64_t now) {
    // The check on StopRequested lets the hook act once; without it, later waits would queue the
    // partial reply again.
    if (now >= 1000 && !machine.StopRequested()) {
      machine.RequestAbort();
      // The sampler had begun its reply; the rest of it still arrives.
      port.Incoming(Hex("F0 47 00 0B"));
    }
  };
  EXPECT_EQ(machine.receive(0), -1);
  EXPECT_EQ(Lines(), std::vector<std::string>{"receive aborted by user!"});
  EXPECT_LT(port.now, 1500) << "the abort ends the wait at once";
  EXPECT_GE(port.interrupts, 1);
  EXPECT_EQ(port.InQueueUsed(), 0u) << "what was still on its way is dropped";
}

TEST_F(Link, TryEnterTakesTheGuardOnlyWhenNothingRuns) {
  {
    auto first = BusyScope::TryEnter(machine);
    ASSERT_TRUE(first);
    EXPECT_EQ(machine.BusyCount(), 1);
    EXPECT_FALSE(BusyScope::TryEnter(machine)) << "a second command is refused";
    // The refused attempt must not touch the counter, or the guard still held would no longer
    // bring it back to 0.
    EXPECT_EQ(machine.BusyCount(), 1);
  }
  EXPECT_EQ(machine.BusyCount(), 0);
  EXPECT_EQ(fe.messages, std::vector<std::string>{"Communications busy. Try Again..."});
}

TEST_F(Link, AStopRequestLastsUntilTheNextCommand) {
  // Escape between two waits of a command (say, while a packet is being made)
  // must still stop it at its next wait; only a new command starts afresh.
  {
    BusyScope command(machine);
    machine.RequestAbort();
    // The queue is empty, so without the pending stop this would wait out the silence and return
    // -2.
    EXPECT_EQ(machine.receive(0), -1);
    EXPECT_EQ(machine.receive(0), -1) << "the request is not used up by one wait";
  }
  // Constructing the scope is what clears the stop left by the command before.
  BusyScope next(machine);
  port.Incoming(Hex("F0 00 F7"));
  EXPECT_FALSE(machine.StopRequested());
  EXPECT_EQ(machine.receive(0), 0);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"receive aborted by user!", "receive aborted by user!"}));
}

TEST_F(Link, ConfigurePortChoosesFlowControl) {
  // Hardware flow control is expected from 50000 baud up, or at any rate when forced. RTS is
  // expected on exactly where hardware flow control is off.
  struct Case {
    int baud;
    bool force;
    bool hardware;
    bool rts;
  } cases[] = {
      {57600, false, true, false}, {57600, true, true, false}, {50000, false, true, false},
      {38400, false, false, true}, {38400, true, true, false}, {300, false, false, true},
  };
  for (const auto& c : cases) {
    machine.SetForceHardwareFlowControl(c.force);
    ASSERT_EQ(machine.ConfigurePort(c.baud), 0);
    EXPECT_EQ(port.settings.baud, c.baud);
    EXPECT_EQ(port.settings.hardwareFlowControl, c.hardware) << c.baud << " " << c.force;
    EXPECT_EQ(port.settings.rts, c.rts) << c.baud << " " << c.force;
    EXPECT_EQ(machine.Baud(), c.baud);
    EXPECT_FALSE(port.IsOpen()) << "the port opens again at its next use";
  }
}

TEST_F(Link, RefusedConfigurationKeepsTheRate) {
  port.failConfigure = true;
  EXPECT_EQ(machine.ConfigurePort(9600), -1);
  // The rate set by the fixture stays, because a new one is taken over only once the port has
  // accepted it.
  EXPECT_EQ(machine.Baud(), 38400);
  EXPECT_EQ(machine.ConfigurePort(0), -1);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(Link, CancelledPortChoicePassesUpToTheCommand) {
  // Configuring leaves the port closed, so it is the send or the receive itself that meets the
  // failed open and lets the exception through.
  port.failOpen = true;
  EXPECT_THROW(machine.SendHandshake(ACK), PortError);
  EXPECT_THROW(machine.receive(0), PortError);
}

TEST(BusyGuard, RepairsTheCounterAndRefusesWhileBusy) {
  struct Case {
    int counter;
    bool busy;
    // IsBusy repairs as well as answers: a counter above 1 becomes 1 and still reads busy, one
    // below 0 becomes 0 and reads free.
    int after;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
  } cases[] = {
      {0, false, 0, {}, {}},
      {1, true, 1, {}, {"Communications busy. Try Again..."}},
      {2,
       true,
       1,
       {"repairing busy-counter - please report this to the s9link developers (2)"},
       {"Communications busy. Try Again..."}},
      {-1,
       false,
       0,
       {"repairing busy-counter - please report this to the s9link developers (-1)"},
       {}},
  };
  for (const auto& c : cases) {
    ScriptedPort port;
    RecordingFrontend fe;
    Machine machine(port, fe);
    // The counter moves only with busy scopes: a repair between two nested
    // ones leaves it at -1 once both have ended.
    std::vector<std::unique_ptr<BusyScope>> scopes;
    // Two scopes raise the counter to 2, IsBusy repairs it to 1, and the two scopes ending take it
    // to 0 and then -1.
    if (c.counter < 0) {
      BusyScope outer(machine);
      BusyScope inner(machine);
      machine.IsBusy();
    }
    // Drops the repair line and the busy message that the preparation itself can cause, so only
    // the call under test is compared.
    fe.lines.clear();
    fe.messages.clear();
    for (int i = 0; i < c.counter; ++i) {
      scopes.push_back(std::make_unique<BusyScope>(machine));
    }
    ASSERT_EQ(machine.BusyCount(), c.counter);
    EXPECT_EQ(machine.IsBusy(), c.busy) << c.counter;
    EXPECT_EQ(machine.BusyCount(), c.after) << c.counter;
    EXPECT_EQ(fe.lines, c.lines) << c.counter;
    EXPECT_EQ(fe.messages, c.messages) << c.counter;
  }
}

TEST(BusyGuard, ScopeLowersTheCounterOnEveryWayOut) {
  ScriptedPort port;
  RecordingFrontend fe;
  Machine machine(port, fe);
  try {
    BusyScope busy(machine);
    EXPECT_EQ(machine.BusyCount(), 1);
    EXPECT_TRUE(machine.IsBusy());
    // The throw skips the rest of the block, so the counter can only come down through the scope's
    // destructor during unwinding.
    throw PortError("adapter gone");
  } catch (const PortError&) {
  }
  EXPECT_EQ(machine.BusyCount(), 0);
}

// What a stopped command left on the sampler is asked for with the stop
// set aside; the stop comes back after, and so does one that came meanwhile.
TEST(StopRequest, IsSetAsideAndPutBack) {
  ScriptedPort port;
  RecordingFrontend fe;
  Machine machine(port, fe);
  machine.RequestAbort();
  {
    // The object needs a name: an unnamed temporary would end with its own statement and put the
    // stop back before the check.
    const StopRequestSetAside aside(machine);
    EXPECT_FALSE(machine.StopRequested());
  }
  EXPECT_TRUE(machine.StopRequested());

  const BusyScope next(machine);
  EXPECT_FALSE(machine.StopRequested()) << "a command starts afresh";
  {
    const StopRequestSetAside aside(machine);
    // The stop flag was clear when it was set aside, so merely restoring the saved value would
    // lose this new request.
    machine.RequestAbort();
  }
  EXPECT_TRUE(machine.StopRequested()) << "a stop that came meanwhile is kept";
}

}  // namespace
}  // namespace s9
