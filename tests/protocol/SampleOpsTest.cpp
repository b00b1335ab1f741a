// SPDX-License-Identifier: GPL-3.0-or-later
// The sample operations on their reports, against the virtual S950 on
// virtual time: faults on the line and stop requests at an item or a packet,
// and what the sampler and the files hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/op/Operation.h"
#include "core/op/SampleOps.h"
#include "core/program/ProgramTransfer.h"
#include "core/sim/Fault.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace s9 {
namespace {

using test::MonoRamp;
using test::SimMachine;
using test::TempDir;
using test::WriteFileBytes;

// Takes the statuses out in item order, so that one comparison with a row's list checks their
// number and order as well as their values.
std::vector<ItemStatus> Statuses(const OperationReport& report) {
  std::vector<ItemStatus> statuses;
  for (const ItemReport& item : report.items) {
    statuses.push_back(item.status);
  }
  return statuses;
}

// --- SendFiles ----------------------------------------------------------------

struct SendRow {
  // Also the source of the test's name, where each character that is not a letter or digit becomes
  // an underscore; two rows must still differ after that.
  const char* name;
  // The files in order: "short.wav" holds 100 words (2 packets), "long.wav"
  // 1000 (17 packets), "notes.txt" is no sound, "p.prg" the demo programs.
  std::vector<const char*> files;
  // In the notation ParseFault reads; empty adds no fault. The parsed result is dereferenced
  // unchecked, so the text has to parse.
  const char* fault = "";
  // The user asks to stop as the first log line that starts so goes by;
  // none: no stop.
  const char* stopAtLine = "";
  bool busy = false;  // another command holds the line
  Outcome outcome;
  std::vector<ItemStatus> statuses;
  // Counts samples that arrived only in part too: a long.wav cut off after 600 words still adds
  // one.
  std::size_t samplesAdded;
  // Only the start is compared, since the rest holds the temporary path. An empty string matches
  // any text, so for a done batch the test checks separately that the headline and reason are
  // empty.
  const char* headlineStart = "";
  const char* reasonStart = "";
};

// GoogleTest prints the parameter of a failed test through this; without it the row would show as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const SendRow& row) {
  return os << row.name;
}

using S = ItemStatus;

// The values go by position, so a new member in SendRow shifts each row, and those left off at the
// end keep their defaults. A packet carries 60 words: 1000 words make 16 full packets and one of
// 40. Blocks count from 0, so when block 10 is refused, blocks 0 to 9 have arrived, which is 10 *
// 60 = 600 words; a stop at the first dot leaves one packet, 60 words. A bad file gives kRefused
// when nothing went before it and kPartial when something did.
const SendRow kSendRows[] = {
    {"every file",
     {"short.wav", "long.wav"},
     "",
     "",
     false,
     Outcome::kDone,
     {S::kDone, S::kDone},
     2},
    {"a file that is no sound, first",
     {"notes.txt", "short.wav"},
     "",
     "",
     false,
     Outcome::kRefused,
     {S::kFailed, S::kNotReached},
     0,
     "Could not send \"",
     "the file was not accepted: it must have"},
    {"a file that is no sound, after one that went",
     {"short.wav", "notes.txt", "long.wav"},
     "",
     "",
     false,
     Outcome::kPartial,
     {S::kDone, S::kFailed, S::kNotReached},
     1,
     "Could not send \"",
     "the file was not accepted"},
    {"a block refused three times in the second file",
     {"short.wav", "long.wav", "short.wav"},
     "nak-packet:10:3",
     "",
     false,
     Outcome::kPartial,
     {S::kDone, S::kPartial, S::kNotReached},
     2,
     "Could not send \"",
     "only 600 of 1000 sample words arrived; the sampler refused block 10 three times"},
    {"the dump header refused",
     {"short.wav"},
     "nak-dump-header",
     "",
     false,
     Outcome::kFailed,
     {S::kFailed},
     0,
     "Could not send \"",
     "the sampler refused the sample before its first word"},
    {"a stop at the first progress dot",
     {"long.wav", "short.wav"},
     "",
     ".",
     false,
     Outcome::kStopped,
     {S::kPartial, S::kNotReached},
     1,
     "Could not send \"",
     "stopped by the user after 60 of 1000 sample words"},
    {"a stop as the first sample is named",
     {"short.wav", "p.prg", "long.wav"},
     "",
     "sample written ok!",
     false,
     Outcome::kStopped,
     {S::kDone, S::kNotReached, S::kNotReached},
     1,
     "Stopped by the user after \"",
     "stopped by the user"},
    {"two programs files: the last counts",
     {"p.prg", "short.wav", "p.prg"},
     "",
     "",
     false,
     Outcome::kDone,
     {S::kSkipped, S::kDone, S::kDone},
     1},
    {"another command on the line",
     {"short.wav", "long.wav"},
     "",
     "",
     true,
     Outcome::kRefused,
     {S::kFailed, S::kNotReached},
     0,
     "Could not send \"",
     "another command was talking to the sampler"},
};

class SendFilesReport : public ::testing::TestWithParam<SendRow> {};

TEST_P(SendFilesReport, OutcomeItemsAndWhatTheSamplerHolds) {
  const SendRow& row = GetParam();
  TempDir dir;
  SimMachine sim;
  // The virtual sampler starts with demo samples in it, so the test compares growth and not a
  // total.
  const std::size_t before = sim.sampler.Samples().size();
  if (*row.fault != '\0') {
    sim.sampler.AddFault(*ParseFault(row.fault));
  }
  std::vector<std::filesystem::path> files;
  // The copy into a std::string makes the comparisons below compare text; on the const char*
  // itself they would compare pointers.
  for (const std::string name : row.files) {
    const std::filesystem::path path = dir / name;
    // A name listed twice in a row is written once, and its path goes into the batch twice.
    if (!std::filesystem::exists(path)) {
      if (name == "p.prg") {
        // The programs come from a second virtual machine, so that fetching them neither uses up
        // the fault set on the first nor adds to its log.
        SimMachine demo;
        ASSERT_GT(GetPrograms(demo.machine, path), 0);
      } else if (name == "notes.txt") {
        WriteFileBytes(path, {'h', 'i'});
      } else {
        WriteFileBytes(path, MonoRamp(name == "short.wav" ? 100 : 1000, 16, 1000));
      }
    }
    files.push_back(path);
  }
  if (*row.stopAtLine != '\0') {
    // The flag lives in the lambda, hence mutable: the dots repeat through a dump, and only the
    // first matching line may ask for the stop.
    sim.fe.onLine = [&, stopped = false](const std::string& line) mutable {
      if (!stopped && line.starts_with(row.stopAtLine)) {
        stopped = true;
        sim.machine.RequestAbort();
      }
    };
  }
  // Holds the line from before SendFiles until the test ends, in the busy row only; the optional
  // lets the scope outlive the if.
  std::optional<BusyScope> busy;
  if (row.busy) {
    busy.emplace(sim.machine);
  }
  std::vector<std::size_t> started;
  // Item numbers count from 1. The callback notes each one, so the first entry tells which file
  // the control heard of first.
  OperationControl control(sim.machine, sim.fe,
                           [&](const ItemProgress& item) { started.push_back(item.item); });

  const OperationReport report = SendFiles(sim.machine, {files, {}}, control);

  EXPECT_EQ(report.outcome, row.outcome);
  EXPECT_EQ(Statuses(report), row.statuses);
  // Files never reached have their item as well. This must hold before the loop indexes the items
  // by file.
  ASSERT_EQ(report.items.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(report.items[i].name, files[i].string());
  }
  EXPECT_EQ(sim.sampler.Samples().size(), before + row.samplesAdded);
  EXPECT_TRUE(report.headline.starts_with(row.headlineStart)) << report.headline;
  EXPECT_TRUE(report.reason.starts_with(row.reasonStart)) << report.reason;
  if (row.outcome == Outcome::kDone) {
    EXPECT_TRUE(report.headline.empty() && report.reason.empty()) << report.headline;
    EXPECT_EQ(SendFilesMessage(report), "");
  } else {
    EXPECT_TRUE(SendFilesMessage(report).starts_with(report.headline));
  }
  // A partial item names what it left, and the sampler holds it there.
  for (const ItemReport& item : report.items) {
    // The two sides must agree: a partial item has to say what it left, and an item of another
    // status must not.
    ASSERT_EQ(item.left.has_value(), item.status == ItemStatus::kPartial) << item.name;
    if (item.left) {
      // An unfinished sample is found under a name made from its number, not from the file: number
      // 4 gives "04". The single added zero fits numbers below 10 only.
      EXPECT_EQ(item.left->name, "0" + std::to_string(item.left->number));
      EXPECT_LT(item.left->words, item.left->length);
      EXPECT_EQ(sim.sampler.Samples().count(item.left->number), 1u);
    }
  }
  // The control hears of each sample file as the batch comes to it.
  if (!started.empty()) {
    // Programs files are not announced, so a batch that opens with p.prg is first heard of at item
    // 2, the short.wav behind it. The list may be empty when the batch ends before any sample file
    // is announced.
    EXPECT_EQ(started.front(), files.front().extension() == ".prg" ? 2u : 1u);
  }
  // SendFiles must give back whatever hold it took on the line, so only the test's own scope may
  // still count.
  EXPECT_EQ(sim.machine.BusyCount(), row.busy ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Batches, SendFilesReport, ::testing::ValuesIn(kSendRows),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // "every file" becomes "every_file". The cast is needed because
                             // isalnum is undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

// --- ReceiveSample ------------------------------------------------------------

struct ReceiveRow {
  const char* name;
  const char* sample;        // the name the user gives
  // With nullopt the sample has to be found by its name, which needs the catalog; the rows for an
  // unknown name and for a missing catalog depend on that.
  std::optional<int> index;  // given by the caller (the window's list)
  const char* file;
  const char* fault = "";
  // Compared with the whole log line, unlike the prefix in SendRow.
  const char* stopAtLine = "";
  bool fileThere = false;  // the user's own file is at the path, not to be replaced
  Outcome outcome;
  ItemStatus status;
  const char* reasonStart = "";
};

std::ostream& operator<<(std::ostream& os, const ReceiveRow& row) {
  return os << row.name;
}

// The status tells how far the request got: kNotReached while the sample is not yet identified,
// kFailed once saving it was tried. A stopped receive is kFailed too, not kPartial, because no
// part of the file is kept. The number in "bad-checksum:3" shows up as block 4 in the reason,
// whereas "nak-packet:10" above is reported as block 10.
const ReceiveRow kReceiveRows[] = {
    {"by name into a .aki file", "KICK", std::nullopt, "k.aki", "", "", false, Outcome::kDone,
     S::kDone},
    {"by index into a WAV file", "SAW LOOP", 1, "s.wav", "", "", false, Outcome::kDone, S::kDone},
    {"a name the sampler does not hold", "NOPE", std::nullopt, "n.wav", "", "", false,
     Outcome::kRefused, S::kNotReached, "There is no sample named \"NOPE\""},
    {"the catalog does not come", "KICK", std::nullopt, "k.wav", "silence-after:0", "", false,
     Outcome::kFailed, S::kNotReached, "timeout receiving catalog!"},
    {"a file in the way", "KICK", 0, "k.wav", "", "", true, Outcome::kRefused, S::kFailed,
     "File already exists"},
    {"the line goes silent in the dump", "KICK", 0, "k.wav", "silence-after:8", "", false,
     Outcome::kFailed, S::kFailed, "receive timeout at block "},
    {"a bad checksum", "KICK", 0, "k.wav", "bad-checksum:3", "", false, Outcome::kFailed,
     S::kFailed, "bad checksum! (block=4)"},
    {"a stop at the first progress dot", "KICK", 0, "k.wav", "", ".", false, Outcome::kStopped,
     S::kFailed, "receive aborted by user!"},
};

class ReceiveSampleReport : public ::testing::TestWithParam<ReceiveRow> {};

TEST_P(ReceiveSampleReport, OutcomeReasonAndTheFile) {
  const ReceiveRow& row = GetParam();
  TempDir dir;
  SimMachine sim;
  if (*row.fault != '\0') {
    sim.sampler.AddFault(*ParseFault(row.fault));
  }
  const std::filesystem::path path = dir / row.file;
  if (row.fileThere) {
    WriteFileBytes(path, {'m', 'i', 'n', 'e'});
  }
  if (*row.stopAtLine != '\0') {
    sim.fe.onLine = [&](const std::string& line) {
      if (line == row.stopAtLine) {
        sim.machine.RequestAbort();
      }
    };
  }
  // What to do with an existing file is left at its default here, and the row with a file in the
  // way relies on that default refusing.
  ReceiveSampleOptions options;
  options.sample = row.sample;
  options.index = row.index;
  options.path = path;
  OperationControl control(sim.machine, sim.fe);
  // ReceiveSample runs with the line already held by its caller, whereas SendFiles refuses the
  // batch when someone else holds it.
  const BusyScope busy(sim.machine);

  const OperationReport report = ReceiveSample(sim.machine, options, control);

  EXPECT_EQ(report.outcome, row.outcome);
  // There is one item even when the sample was never found, and it carries the name the user gave.
  ASSERT_EQ(report.items.size(), 1u);
  EXPECT_EQ(report.items[0].name, row.sample);
  EXPECT_EQ(report.items[0].status, row.status);
  EXPECT_TRUE(report.reason.starts_with(row.reasonStart)) << report.reason;
  if (row.outcome == Outcome::kDone) {
    EXPECT_EQ(report.headline, "");
    EXPECT_GT(std::filesystem::file_size(path), 0u);
  } else {
    EXPECT_EQ(report.headline, "The sample \"" + std::string(row.sample) + "\" was not saved.");
    // The reason is the line the log gave for it.
    const auto said = [&](const std::vector<std::string>& lines) {
      return std::find(lines.begin(), lines.end(), report.reason) != lines.end();
    };
    // The full reason must have been shown word for word, either as a log line or as a message;
    // the row itself checks only how it starts.
    EXPECT_TRUE(said(sim.fe.lines) || said(sim.fe.messages)) << report.reason;
    if (row.fileThere) {
      // Four bytes is the length of "mine", written before the call.
      EXPECT_EQ(std::filesystem::file_size(path), 4u) << "the user's file stays";
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // Checked after success as well as failure.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary file was left";
  }
}

INSTANTIATE_TEST_SUITE_P(Receives, ReceiveSampleReport, ::testing::ValuesIn(kReceiveRows),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) {
                               c = '_';
                             }
                           }
                           return name;
                         });

// A plain TEST can share this suite name because the parameterized tests register as
// "Receives/ReceiveSampleReport". The outcome is kFailed and not kRefused, although the target
// path is free and the sample exists.
TEST(ReceiveSampleReport, ASampleOfNoWordsIsRefusedByName) {
  TempDir dir;
  SimMachine sim;
  SampParms parms;
  CopyName("EMPTY", parms.name);
  parms.bitsPerWord = 12;
  parms.frequency = 22050;
  // The sampler picks the number, which then serves as the index asked for and appears in the
  // expected reason.
  const int number = sim.sampler.AddSample(parms, {});
  ReceiveSampleOptions options{"EMPTY", number, dir / "e.aki", ExistingFile::kRefuse, {}};
  OperationControl control(sim.machine, sim.fe);
  const BusyScope busy(sim.machine);
  const OperationReport report = ReceiveSample(sim.machine, options, control);
  EXPECT_EQ(report.outcome, Outcome::kFailed);
  EXPECT_EQ(report.reason,
            "sample " + std::to_string(number) + " \"EMPTY\" holds no words: nothing to save");
  EXPECT_FALSE(std::filesystem::exists(dir / "e.aki"));
}

}  // namespace
}  // namespace s9
