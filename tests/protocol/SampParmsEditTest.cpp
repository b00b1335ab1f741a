// SPDX-License-Identifier: GPL-3.0-or-later
// The sample parameter editor against the virtual S950 on virtual time: a
// sample's header loaded, edited, sent and loaded again; the catalog that no
// longer holds the name sent; and the words received for the waveform.
#include <gtest/gtest.h>

#include "core/sampleedit/SampParmsEditor.h"
#include "core/sound/Waveform.h"
#include "core/transfer/SampleDump.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::RecordingFrontend;
using test::SimMachine;

constexpr int kSawLoop = 1;  // the demo's second sample

class SampParmsEdit : public ::testing::Test {
 protected:
  // The fields checked into the working record, then sent, as "Send" does;
  // -2 for a refused field, which sends nothing.
  int Send(int index, SampParmsFields fields) {
    if (CheckSampParmsFields(fields, editor.rec)) {
      return -2;
    }
    return editor.SendParmsToMachine(index);
  }
  const SampParms& Held(int number) { return sim.sampler.FindSample(number)->parms; }

  SimMachine sim;
  RecordingFrontend messages;
  SampParmsEditor editor{sim.machine, messages};
};

TEST_F(SampParmsEdit, LoadEditSendAndReloadShowsTheNewValuesAndKeepsTheUnknownFields) {
  ASSERT_EQ(editor.RefreshSampleList(), 0);
  ASSERT_EQ(editor.sampleList->size(), 3u);
  const SampParms before = Held(kSawLoop);
  ASSERT_EQ(editor.LoadFromMachine(kSawLoop), 0);
  EXPECT_EQ(NameText(editor.rec.name), "SAW LOOP");
  EXPECT_EQ(editor.rec.period, 31250u);  // from its rate, 32000 Hz

  SampParmsFields fields = SampParmsToFields(editor.rec);
  EXPECT_EQ(fields.nominalPitch, "+2B");
  EXPECT_EQ(fields.finePitch, "3");
  fields.name = "SAW EDIT";
  fields.nominalPitch = "+3C";
  fields.finePitch = "-15";
  fields.loudness = "-12";
  fields.positions = {10, 7900, 7900 - 3200};
  fields.loopingMode = kLoopAlternating;
  fields.reversed = true;
  const int position = Send(kSawLoop, fields);
  ASSERT_EQ(position, 1);
  EXPECT_EQ(messages.messages, std::vector<std::string>{});

  SampParms expected = before;
  ASSERT_EQ(NameText(Held(kSawLoop).name), "SAW EDIT");
  expected.name = Held(kSawLoop).name;  // with the blanks the sampler trimmed
  expected.pitch = 59 * 16 + 1;
  expected.loudnessOffset = -12;
  expected.start = 10;
  expected.end = 7900;
  expected.loopLength = 3200;
  expected.loopingMode = kLoopAlternating;
  expected.flags = kFlagReverse;
  EXPECT_EQ(Held(kSawLoop), expected);  // undefined and reserved fields as they were

  ASSERT_EQ(editor.LoadFromMachine((*editor.sampleList)[position].index), 0);
  SampParms reloaded = expected;
  reloaded.period = 31250;
  reloaded.bitsPerWord = 0;  // only a dump says
  EXPECT_EQ(editor.rec, reloaded);
  const SampParmsFields shown = SampParmsToFields(editor.rec);
  EXPECT_EQ(shown.nominalPitch, "+2B");
  EXPECT_EQ(shown.finePitch, "1");
}

TEST_F(SampParmsEdit, NameNoLongerInTheCatalogIsReportedAndSaveStaysOff) {
  ASSERT_EQ(editor.RefreshSampleList(), 0);
  ASSERT_EQ(editor.LoadFromMachine(kSawLoop), 0);
  editor.saveEnabled = true;
  SampParmsFields fields = SampParmsToFields(editor.rec);
  fields.name = "RENAMED";
  // Someone renames the sample on the front panel after it has taken the
  // header, before the catalog is read.
  sim.sampler.SetObserver([&](MessageDirection direction, std::span<const uint8_t> bytes) {
    if (direction == MessageDirection::kFromComputer && bytes.size() == kRequestLength &&
        bytes[3] == kFuncRequestCatalog && NameText(Held(kSawLoop).name) == "RENAMED") {
      SampParms p = Held(kSawLoop);
      CopyName("PANEL", p.name);
      sim.sampler.SetSample(kSawLoop, p, sim.sampler.FindSample(kSawLoop)->words);
    }
  });
  EXPECT_EQ(Send(kSawLoop, fields), -6);
  EXPECT_EQ(messages.messages,
            std::vector<std::string>{"can't find new sample-name in current machine-catalog!"});
  EXPECT_FALSE(editor.saveEnabled);
}

TEST_F(SampParmsEdit, RefusedFieldSendsNothing) {
  ASSERT_EQ(editor.LoadFromMachine(kSawLoop), 0);
  const std::size_t sentBefore = sim.sim.SentBytes().size();
  SampParmsFields fields = SampParmsToFields(editor.rec);
  fields.loudness = "abc";
  EXPECT_EQ(Send(kSawLoop, fields), -2);
  EXPECT_EQ(sim.sim.SentBytes().size(), sentBefore);
  EXPECT_EQ(NameText(Held(kSawLoop).name), "SAW LOOP");
}

TEST_F(SampParmsEdit, SamplerThatDoesNotAnswerIsReported) {
  sim.sampler.AddFault({FaultKind::kNoReply, kFuncRequestCatalog, 0});
  EXPECT_EQ(editor.RefreshSampleList(), -1);
  EXPECT_EQ(messages.messages, std::vector<std::string>{"Timeout receiving catalog!"});

  sim.sampler.AddFault({FaultKind::kNoReply, kFuncRequestSampleHeader, 0});
  EXPECT_EQ(editor.LoadFromMachine(kSawLoop), -1);
  EXPECT_TRUE(test::Logged(sim.fe.lines, "timeout receiving sample parameters!"));
  EXPECT_EQ(editor.selectedIndex, -1);
}

TEST_F(SampParmsEdit, WaveformWordsArriveAsTheSamplerHoldsThem) {
  test::TempDir dir;
  std::vector<int16_t> words;
  ASSERT_EQ(ReceiveSampleWords(sim.machine, kSawLoop, dir.path(), words), 0);
  const std::vector<int16_t>& held = sim.sampler.FindSample(kSawLoop)->words;
  ASSERT_EQ(words.size(), held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    ASSERT_EQ(words[i], held[i] * 16) << "word " << i;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The words received for the waveform are kept, and shown for the sample
// loaded while they are as many as its record says: a sample replaced under
// the same number since is another sample, and shows none until received anew.
TEST_F(SampParmsEdit, ReceivedWordsAreShownOnlyForTheSampleTheyCameFrom) {
  test::TempDir dir;
  // As the window shows a sample loaded from the machine.
  const auto show = [&](int index) {
    ASSERT_EQ(editor.LoadFromMachine(index), 0);
    editor.mode = SampParmsMode::kMachine;
    editor.selectedIndex = index;
  };
  show(kSawLoop);
  EXPECT_EQ(editor.ShownWords(), nullptr);
  ASSERT_EQ(editor.ReceiveWords(kSawLoop, dir.path()), 0);
  const std::vector<int16_t>* words = editor.ShownWords();
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->size(), editor.rec.length);

  show(kSawLoop - 1);
  EXPECT_EQ(editor.ShownWords(), nullptr);
  show(kSawLoop);
  EXPECT_EQ(editor.ShownWords(), words);  // kept, not received again

  SampParms shorter = Held(kSawLoop);
  shorter.length -= 100;
  shorter.end -= 100;
  std::vector<int16_t> fewer = sim.sampler.FindSample(kSawLoop)->words;
  fewer.resize(shorter.length);
  ASSERT_TRUE(sim.sampler.SetSample(kSawLoop, shorter, fewer));
  show(kSawLoop);
  EXPECT_EQ(editor.ShownWords(), nullptr);
  ASSERT_EQ(editor.ReceiveWords(kSawLoop, dir.path()), 0);
  ASSERT_NE(editor.ShownWords(), nullptr);
  EXPECT_EQ(editor.ShownWords()->size(), shorter.length);

  // A .aki file shows its own words, and none when it has none.
  editor.mode = SampParmsMode::kAkiFile;
  EXPECT_EQ(editor.ShownWords(), nullptr);
  editor.akiWords = {1, 2, 3};
  EXPECT_EQ(editor.ShownWords(), &editor.akiWords);
}

}  // namespace
}  // namespace s9
