// SPDX-License-Identifier: GPL-3.0-or-later
// The settings, catalog and rate operations on their reports, against the
// virtual S950 on virtual time.
#include "core/op/SettingsOps.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "core/sim/Fault.h"
#include "support/SimMachine.h"

namespace s9::test {
namespace {

// What the sampler does wrong (a fault, or nothing) and whether the user
// stops first → the report.
struct Case {
  // Also becomes the test's suffix through the lambda of INSTANTIATE_TEST_SUITE_P, so it must be
  // unique within its suite and hold only letters, digits and underscores.
  const char* name;
  // Text for ParseFault, whose result the tests dereference at once, so a row may only hold a
  // spelling it accepts; nullopt leaves the sampler well behaved.
  std::optional<const char*> fault;
  bool stop;
  Outcome outcome;
  // Headline and reason are compared whole, so a changed word or comma in a report fails the row;
  // a finished operation must leave both empty.
  std::string headline;
  std::string reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// a failing row is then shown by its name.
void PrintTo(const Case& row, std::ostream* os) {
  *os << row.name;
}

// The virtual S950 keeps its own rate when the port moves.
SimulatedPort::Options OwnRate() {
  SimulatedPort::Options options;
  options.samplerFollowsPort = false;
  return options;
}

// Checks what the three operations have in common: the outcome, both texts and a single item
// called `item`. row.name, row.fault and row.stop are not read here, so callers without a table
// can pass any name.
void ExpectReport(const OperationReport& report, const Case& row, const char* item) {
  EXPECT_EQ(report.outcome, row.outcome);
  EXPECT_EQ(report.headline, row.headline);
  EXPECT_EQ(report.reason, row.reason);
  // Has to be fatal, because items[0] is read next. An ASSERT only leaves this helper, though: the
  // calling test goes on with its own checks.
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].name, item);
  if (row.outcome == Outcome::kDone) {
    EXPECT_EQ(report.items[0].status, ItemStatus::kDone);
  } else {
    // Failed and stopped rows share this branch, so it only rules out kDone and does not pin the
    // exact item status.
    EXPECT_NE(report.items[0].status, ItemStatus::kDone);
  }
}

class ReadSettingsOp : public ::testing::TestWithParam<Case> {};

TEST_P(ReadSettingsOp, ReportsWhatCame) {
  const Case& row = GetParam();
  SimMachine sim;
  if (row.fault) {
    sim.sampler.AddFault(*ParseFault(*row.fault));
  }
  if (row.stop) {
    // The request is made before the control exists and the read begins, so the "Stopped" row
    // proves that an earlier stop still counts and is not cleared at the start.
    sim.machine.RequestAbort();
  }
  OperationControl control(sim.machine, sim.fe);
  const SettingsRead read = ReadSettings(sim.machine, control);
  ExpectReport(read.report, row, kSettingsItem);
  if (row.outcome == Outcome::kDone) {
    // The raw message is compared with the sampler's own, and one decoded field with the rate in
    // use, so both halves of the result are covered.
    EXPECT_EQ(read.message, sim.sampler.SettingsMessage());
    EXPECT_EQ(read.settings.baudRate, 38400u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadSettingsOp,
    ::testing::Values(
        Case{"Answered", std::nullopt, false, Outcome::kDone, "", ""},
        Case{"Silent", "silence-after:0", false, Outcome::kFailed,
             "Unable to load overall settings!",
             "no overall settings received from the sampler! Check that it is switched on and "
             "connected, that it is set to RS232 control (MIDI, menu 5) and that it runs at 38400 "
             "baud, the rate set here."},
        Case{"Stopped", std::nullopt, true, Outcome::kStopped, "Unable to load overall settings!",
             "stopped by the user before the overall settings arrived."}),
    [](const auto& info) { return std::string(info.param.name); });

class ReadCatalogOp : public ::testing::TestWithParam<Case> {};

TEST_P(ReadCatalogOp, ReportsWhatCame) {
  const Case& row = GetParam();
  SimMachine sim;
  if (row.fault) {
    sim.sampler.AddFault(*ParseFault(*row.fault));
  }
  if (row.stop) {
    sim.machine.RequestAbort();
  }
  OperationControl control(sim.machine, sim.fe);
  const CatalogRead read = ReadCatalog(sim.machine, {}, control);
  ExpectReport(read.report, row, kCatalogItem);
  // Both sides are booleans: an answered read gives false == false, a silent or stopped one true
  // == true, so no samples may come with a report that is not done.
  EXPECT_EQ(read.catalog.samples.empty(), row.outcome != Outcome::kDone);
  if (row.outcome == Outcome::kFailed) {
    // The log keeps its line for the failure.
    EXPECT_EQ(sim.fe.lines.back(), row.reason);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCatalogOp,
    ::testing::Values(Case{"Answered", std::nullopt, false, Outcome::kDone, "", ""},
                      Case{"Silent", "silence-after:0", false, Outcome::kFailed,
                           "Can't get catalog!", "timeout receiving catalog!"},
                      Case{"Stopped", std::nullopt, true, Outcome::kStopped, "Can't get catalog!",
                           "receive aborted by user!"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each block builds its own SimMachine, so a moved port, a fault or a pending stop cannot leak
// into the next one.
TEST(DetectRateOp, FindsTheRateOrNamesTheRatesTried) {
  {
    SimMachine sim(VirtualSampler::WithDemoContent(), OwnRate());
    // The sampler must hold still at 9600 while the port moves, hence OwnRate(). Going by the list
    // in the next block, 9600 is the third rate tried, after 38400 and 19200, so the search has to
    // move the port to succeed.
    sim.sampler.SetBaud(9600);
    OperationControl control(sim.machine, sim.fe);
    const RateFound found = DetectRate(sim.machine, control);
    ExpectReport(found.report, {"Found", {}, false, Outcome::kDone, "", ""}, kRateItem);
    EXPECT_EQ(found.result.baud, 9600);
    EXPECT_EQ(sim.machine.Baud(), 9600);
  }
  {
    SimMachine sim;
    sim.sampler.AddFault(*ParseFault("silence-after:0"));
    OperationControl control(sim.machine, sim.fe);
    const RateFound found = DetectRate(sim.machine, control);
    ExpectReport(found.report,
                 {"None",
                  {},
                  false,
                  Outcome::kFailed,
                  "The sampler's rate was not found",
                  "the sampler did not answer at 38400, 19200, 9600, 57600, 115200, 4800, 2400, "
                  "1200, 600 and 300 baud."},
                 kRateItem);
    EXPECT_EQ(sim.machine.Baud(), 38400) << "the port goes back to its rate";
  }
  {
    SimMachine sim;
    sim.machine.RequestAbort();
    OperationControl control(sim.machine, sim.fe);
    const RateFound found = DetectRate(sim.machine, control);
    EXPECT_EQ(found.report.outcome, Outcome::kStopped);
    // With the stop already pending, the search ends before it records a single rate as tried.
    EXPECT_TRUE(found.result.tried.empty());
  }
}

// A new rate moves the sampler and the port together; what is read back
// there is what was sent.
TEST(WriteSettingsOp, MovesThePortWithTheSampler) {
  SimMachine sim;
  OperationControl control(sim.machine, sim.fe);
  const SettingsRead read = ReadSettings(sim.machine, control);
  ASSERT_TRUE(read.report.Done());
  OverallSettings settings = read.settings;
  settings.baudRate = 19200;
  // Starts from the message just read; ToArray then writes the changed settings into it and
  // returns 0 on success.
  WriteSettingsOptions options{read.message};
  ASSERT_EQ(ToArray(settings, options.message), 0);

  const SettingsWritten written = WriteSettings(sim.machine, options, control);
  ExpectReport(written.report, {"Sent", {}, false, Outcome::kDone, "", ""}, kSettingsItem);
  EXPECT_EQ(written.newBaud, 19200);
  EXPECT_EQ(sim.machine.Baud(), 19200);
  EXPECT_EQ(sim.sampler.Baud(), 19200u);
  // This second read runs at the new rate, and comparing the whole message would show any other
  // setting that changed along with the rate.
  const SettingsRead back = ReadSettings(sim.machine, control);
  ASSERT_TRUE(back.report.Done());
  EXPECT_EQ(back.message, options.message);
}

// A message that never leaves the transmit queue: the port stays where the
// sampler was, and the report says so.
TEST(WriteSettingsOp, QueueThatDoesNotEmptyLeavesThePortAtItsRate) {
  SimulatedPort::Options paced = OwnRate();
  // Pacing makes sent bytes take virtual time, so the write has to wait for its queue and the
  // onWait hook below gets its chance.
  paced.paced = true;
  SimMachine sim(VirtualSampler::WithDemoContent(), paced);
  OperationControl control(sim.machine, sim.fe);
  const SettingsRead read = ReadSettings(sim.machine, control);
  ASSERT_TRUE(read.report.Done());
  OverallSettings settings = read.settings;
  settings.baudRate = 57600;
  WriteSettingsOptions options{read.message};
  ASSERT_EQ(ToArray(settings, options.message), 0);
  // Set only after the first read, which needs a working line. The stall then begins at the first
  // wait inside WriteSettings.
  sim.port.onWait = [&] { sim.sim.SetTransmitStalled(true); };

  const SettingsWritten written = WriteSettings(sim.machine, options, control);
  ExpectReport(written.report,
               {"Stalled",
                {},
                false,
                Outcome::kFailed,
                "Unable to verify empty transmit buffer...",
                "the settings may not have reached the sampler whole, and this port stays at "
                "38400 baud"},
               kSettingsItem);
  // The code tells this failure from others, and the port must still be at 38400 although 57600
  // was asked for.
  EXPECT_EQ(written.code, kSettingsNotDrained);
  EXPECT_EQ(sim.machine.Baud(), 38400);
}

}  // namespace
}  // namespace s9::test
