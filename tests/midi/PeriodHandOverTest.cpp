// SPDX-License-Identifier: GPL-3.0-or-later
// The JACK client's hand-over of one period, on buffers of the test's own
// that behave as the server's: a client that the server ran late, and then
// again at once, hands every byte over once in each direction; a full period
// buffer, a full receive ring and a drop request lose nothing they should
// keep.
#include "midi/PeriodHandOver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace s9::midi {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPeriod = 64;
// 48 kHz, ten bits a byte at 31250 baud.
constexpr double kFramesPerByte = 48000.0 * 10 / 31250;
constexpr std::size_t kRing = 1 << 12;

// A port's buffer in the server's shared memory: its owner fills it, and
// the client connected to it reads the very same events.
struct Port {
  struct Event {
    uint32_t frame;
    Bytes bytes;
  };
  std::vector<Event> events;

  Bytes AllBytes() const {
    Bytes all;
    for (const Event& e : events) {
      all.insert(all.end(), e.bytes.begin(), e.bytes.end());
    }
    return all;
  }
};

// One client's view of a period: the port it reads and the port it fills.
class Period final : public PeriodBuffers {
 public:
  Period(Port& in, Port& out) : in_(in), out_(out) {}
  std::size_t outRoom = std::numeric_limits<std::size_t>::max();

  uint32_t InEventCount() override { return static_cast<uint32_t>(in_.events.size()); }
  std::span<const uint8_t> InEvent(uint32_t index) override { return in_.events[index].bytes; }
  void ClearOut() override { out_.events.clear(); }
  bool WriteOut(uint32_t frame, std::span<const uint8_t> bytes) override {
    if (out_.events.size() >= outRoom) {
      return false;
    }
    out_.events.push_back({frame, Bytes(bytes.begin(), bytes.end())});
    return true;
  }

 private:
  Port& in_;
  Port& out_;
};

Bytes Counting(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<uint8_t>(i % 128);
  }
  return bytes;
}

Bytes ReadAll(PeriodHandOver& handOver) {
  Bytes all;
  uint8_t buffer[100];
  for (std::size_t n; (n = handOver.Read(buffer)) > 0;) {
    all.insert(all.end(), buffer, buffer + n);
  }
  return all;
}

struct Pacing {
  const char* name;
  double framesPerByte;
};

class LateCycle : public ::testing::TestWithParam<Pacing> {};

// Two clients on a loop, as s9link and the sampler's client: the first
// feeds the second directly (the server runs the second after it in each
// cycle, and once more after each further call of the first), and the
// second's output reaches the first a cycle later. Each cycle goes one of
// these ways:
enum class Cycle {
  kOnTime,
  // The first client's call runs into the next cycle; there the second reads
  // what it left, and the server runs the first again at once. Each order of
  // the two in that cycle.
  kLatePeerReadsFirst,
  kLateRunsAgainFirst,
  // The first client is not run until the next cycle, and so neither is the
  // second.
  kMissed,
};

TEST_P(LateCycle, EveryByteIsHandedOverOnceEachWay) {
  PeriodHandOver first(kRing, kRing, GetParam().framesPerByte);
  PeriodHandOver second(kRing, kRing, GetParam().framesPerByte);
  Port firstOut;
  Port secondOut;
  Period firstView(secondOut, firstOut);
  Period secondView(firstOut, secondOut);
  const Bytes fromFirst = Counting(300);
  Bytes fromSecond = Counting(250);
  std::reverse(fromSecond.begin(), fromSecond.end());
  // Bytes come to each client a few a cycle, as a transfer's do.
  std::size_t firstWrote = 0;
  std::size_t secondWrote = 0;

  const auto run = [](PeriodHandOver& client, Period& view, uint32_t start, uint32_t end) {
    client.Process(start, kPeriod, view);
    client.Finished(end);
  };
  const Cycle kinds[] = {Cycle::kOnTime, Cycle::kLatePeerReadsFirst, Cycle::kOnTime, Cycle::kMissed,
                         Cycle::kLateRunsAgainFirst};
  uint32_t now = 1000;
  for (int i = 0; i < 400; ++i) {
    firstWrote += first.Write(std::span(fromFirst).subspan(
        firstWrote, std::min<std::size_t>(3, fromFirst.size() - firstWrote)));
    secondWrote += second.Write(
        std::span(fromSecond)
            .subspan(secondWrote, std::min<std::size_t>(2, fromSecond.size() - secondWrote)));
    const uint32_t next = now + kPeriod;
    switch (kinds[i % std::size(kinds)]) {
      case Cycle::kOnTime:
        run(first, firstView, now, now);
        run(second, secondView, now, now);
        break;
      case Cycle::kLatePeerReadsFirst:
        run(first, firstView, now, next);
        run(second, secondView, next, next);
        run(first, firstView, next, next);
        run(second, secondView, next, next);
        now = next;
        break;
      case Cycle::kLateRunsAgainFirst:
        run(first, firstView, now, next);
        run(first, firstView, next, next);
        run(second, secondView, next, next);
        run(second, secondView, next, next);
        now = next;
        break;
      case Cycle::kMissed:
        run(first, firstView, next, next);
        run(second, secondView, next, next);
        now = next;
        break;
    }
    now += kPeriod;
  }
  EXPECT_EQ(ReadAll(second), fromFirst);
  EXPECT_EQ(ReadAll(first), fromSecond);
  EXPECT_EQ(first.Unsent() + second.Unsent(), 0u);
  EXPECT_GT(first.MissedPeriods(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pacings, LateCycle,
                         ::testing::Values(Pacing{"Paced", kFramesPerByte}, Pacing{"Unpaced", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A period buffer with no room left keeps the rest of the bytes in the ring
// for the next period, in order.
TEST(PeriodHandOver, AFullPeriodBufferKeepsTheRestForTheNext) {
  for (const double framesPerByte : {kFramesPerByte, 0.0}) {
    SCOPED_TRACE(framesPerByte);
    // A 16-byte send ring: unpaced output goes in chunks of what it holds.
    PeriodHandOver handOver(16, 16, framesPerByte);
    Port peer;
    Port ours;
    Period period(peer, ours);
    period.outRoom = 1;
    const Bytes sent = Counting(40);
    Bytes peerGot;
    std::size_t written = 0;
    for (uint32_t cycle = 0; cycle < 100; ++cycle) {
      written += handOver.Write(std::span(sent).subspan(written));
      handOver.Process(cycle * kPeriod, kPeriod, period);
      const Bytes out = ours.AllBytes();
      peerGot.insert(peerGot.end(), out.begin(), out.end());
    }
    EXPECT_EQ(peerGot, sent);
  }
}

// Cycles the server did not run the client for are counted, and the wire's
// schedule follows the server's clock: after the gap the wire has long been
// idle, so the next byte starts the period, and bytes keep their spacing.
TEST(PeriodHandOver, MissedCyclesAreCountedAndPacedOnTheServersClock) {
  PeriodHandOver handOver(kRing, kRing, kFramesPerByte);
  Port peer;
  Port ours;
  Period period(peer, ours);
  ASSERT_EQ(handOver.Write(Counting(2)), 2u);
  handOver.Process(0, kPeriod, period);
  handOver.Finished(0);
  ASSERT_EQ(ours.events.size(), 2u);
  ASSERT_EQ(handOver.Write(Counting(8)), 8u);
  handOver.Process(4 * kPeriod, kPeriod, period);
  EXPECT_EQ(handOver.MissedPeriods(), 3u);
  ASSERT_GE(ours.events.size(), 2u);
  EXPECT_EQ(ours.events[0].frame, 0u);
  for (std::size_t i = 1; i < ours.events.size(); ++i) {
    EXPECT_GE(ours.events[i].frame - ours.events[i - 1].frame, 15u);
  }
}

// The server's frame count wraps at 2^32: a cycle after the wrap is the next
// one, not a repeat or a leap.
TEST(PeriodHandOver, TheFrameCountWrapsWithoutAMissedCycle) {
  PeriodHandOver handOver(kRing, kRing, 0);
  Port peer;
  Port ours;
  Period period(peer, ours);
  const uint32_t start = std::numeric_limits<uint32_t>::max() - kPeriod + 1;
  peer.events = {{0, {1}}};
  handOver.Process(start, kPeriod, period);
  handOver.Finished(start);
  peer.events = {{0, {2}}};
  handOver.Process(start + kPeriod, kPeriod, period);  // 0 after the wrap
  EXPECT_EQ(ReadAll(handOver), (Bytes{1, 2}));
  EXPECT_EQ(handOver.MissedPeriods(), 0u);
}

// Received bytes that find the ring full are not dropped in silence: they
// are counted, and the bytes before them come out whole and in order.
TEST(PeriodHandOver, ReceivedBytesWithoutRoomAreCounted) {
  PeriodHandOver handOver(16, 16, 0);
  Port peer;
  Port ours;
  Period period(peer, ours);
  peer.events = {{0, Counting(10)}, {0, Counting(10)}};
  handOver.Process(0, kPeriod, period);
  const Bytes got = ReadAll(handOver);
  ASSERT_EQ(got.size() + handOver.LostBytes(), 20u);
  EXPECT_GT(handOver.LostBytes(), 0u);
  Bytes expected = Counting(10);
  expected.insert(expected.end(), got.begin() + 10, got.end());
  EXPECT_EQ(got,
            Bytes(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(got.size())));
}

// Bytes dropped before the callback took them never go out; bytes written
// after the drop do.
TEST(PeriodHandOver, DroppedBytesNeverGoOut) {
  PeriodHandOver handOver(kRing, kRing, 0);
  Port peer;
  Port ours;
  Period period(peer, ours);
  ASSERT_EQ(handOver.Write(Counting(50)), 50u);
  handOver.DropUnsent();
  EXPECT_EQ(handOver.Unsent(), 0u);
  const Bytes after = {0xF0, 0x7E, 0x7F, 0xF7};
  ASSERT_EQ(handOver.Write(after), after.size());
  EXPECT_EQ(handOver.Unsent(), after.size());
  handOver.Process(0, kPeriod, period);
  EXPECT_EQ(ours.AllBytes(), after);
  EXPECT_EQ(handOver.Unsent(), 0u);
}

}  // namespace
}  // namespace s9::midi
