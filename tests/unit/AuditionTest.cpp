// SPDX-License-Identifier: GPL-3.0-or-later
// Hearing and seeing a sample: the frames the audition renders for each replay
// mode and direction, the zero-crossing search and the min/max
// summary that the waveform view draws.
#include <gtest/gtest.h>

#include <numeric>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/sound/Audition.h"
#include "core/sound/Waveform.h"
#include "support/Records.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using Frames = std::vector<int16_t>;

// Words 0, 1, 2, ... 9, so a frame names the word it came from.
const Frames kTen = [] {
  Frames w(10);
  std::iota(w.begin(), w.end(), int16_t{0});
  return w;
}();

Frames Render(FrameSource& source, std::size_t count) {
  Frames out(count);
  out.resize(source.Render(out.data(), count));
  return out;
}

TEST(Audition, EachModeAndDirectionPlaysItsExactFrames) {
  const struct {
    const char* what;
    AuditionParams params;
    Frames frames;  // the first 16 frames, or all of them when fewer
  } cases[] = {
      {"one-shot", {{2, 6, 4}, kLoopOneShot, false}, {2, 3, 4, 5}},
      {"one-shot reversed", {{2, 6, 4}, kLoopOneShot, true}, {5, 4, 3, 2}},
      {"looping",
       {{2, 6, 4}, kLoopLooping, false},
       {2, 3, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5}},
      {"looping reversed",
       {{2, 6, 4}, kLoopLooping, true},
       {5, 4, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2}},
      {"alternating",
       {{1, 8, 4}, kLoopAlternating, false},
       {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 5, 6, 7, 6, 5, 4}},
      {"alternating reversed",
       {{1, 8, 4}, kLoopAlternating, true},
       {7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 3, 2, 1, 2, 3, 4}},
      {"alternating over one word",
       {{0, 3, 2}, kLoopAlternating, false},
       {0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"looping without a loop plays once", {{0, 3, 3}, kLoopLooping, false}, {0, 1, 2}},
      {"unknown mode plays once", {{7, 10, 8}, 'x', false}, {7, 8, 9}},
      {"end past the words", {{8, 99, 99}, kLoopOneShot, false}, {8, 9}},
      {"nothing between start and end", {{5, 5, 5}, kLoopLooping, false}, {}},
  };
  for (const auto& c : cases) {
    AuditionRenderer renderer(kTen, c.params);
    EXPECT_EQ(Render(renderer, 16), c.frames) << c.what;
  }
}

TEST(Audition, OneShotEndsAndStaysEndedAcrossCalls) {
  AuditionRenderer renderer(kTen, {{0, 10, 5}, kLoopOneShot, false});
  EXPECT_EQ(Render(renderer, 4), (Frames{0, 1, 2, 3}));
  EXPECT_FALSE(renderer.Finished());
  EXPECT_EQ(Render(renderer, 100), (Frames{4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(renderer.Finished());
  EXPECT_EQ(Render(renderer, 100), Frames{});
}

TEST(Waveform, NearestZeroCrossingAtBothEndsAndBetween) {
  //                 0   1   2  3  4  5   6   7
  const Frames w{-5, -3, 4, 6, 0, -1, -2, 3};
  EXPECT_EQ(NearestZeroCrossing(w, 0), 2);  // from the first word: the next crossing
  EXPECT_EQ(NearestZeroCrossing(w, 3), 2);  // 2 and 5 are 1 and 2 away
  EXPECT_EQ(NearestZeroCrossing(w, 4), 5);  // 0 counts as positive: 0 then -1 crosses
  EXPECT_EQ(NearestZeroCrossing(w, 7), 7);  // the last word itself
  EXPECT_EQ(NearestZeroCrossing(w, 6), 5);  // of two equally near, the earlier
  EXPECT_EQ(NearestZeroCrossing(w, 99), 7);
  EXPECT_EQ(NearestZeroCrossing(Frames{1, 2, 3}, 2), 2);  // no crossing: stays
  EXPECT_EQ(NearestZeroCrossing(Frames{}, 0), 0);
}

TEST(Waveform, SummaryGivesEachColumnItsLowestAndHighestWord) {
  const Frames w{1, -4, 3, 9, -2, 0, 5, 7};
  EXPECT_EQ(SummarizeColumns(w, 0, 4, 2), (std::vector<MinMax>{{-4, 9}, {-2, 7}}));
  EXPECT_EQ(SummarizeColumns(w, 2, 3, 3), (std::vector<MinMax>{{-2, 9}, {0, 7}, {0, 0}}));
  // Zoomed in: a column narrower than a word shows the word under it.
  EXPECT_EQ(SummarizeColumns(w, 3, 0.5, 3), (std::vector<MinMax>{{9, 9}, {9, 9}, {-2, -2}}));
  EXPECT_EQ(SummarizeColumns(w, -2, 1, 3), (std::vector<MinMax>{{0, 0}, {0, 0}, {1, 1}}));
}

TEST(Waveform, AkiWordsAreScaledToSixteenBits) {
  test::TempDir dir;
  SampParms parms = test::SampParmsWithEveryField();
  parms.bitsPerWord = 12;
  std::vector<uint8_t> bytes(kAkiHeaderLength);
  PutLE32(AkiMagic, bytes.data());
  SampParmsToBytes(parms, std::span(bytes).subspan<4, kSampParmsSize>());
  for (const uint16_t word : {uint16_t{0x07FF}, uint16_t{0xF800}, uint16_t{0xFFFF}, uint16_t{5}}) {
    bytes.push_back(static_cast<uint8_t>(word));
    bytes.push_back(static_cast<uint8_t>(word >> 8));
  }
  bytes.push_back(0x12);  // half a word is no word
  test::WriteFileBytes(dir / "w.aki", bytes);
  Frames words;
  ASSERT_EQ(ReadAkiWords(dir / "w.aki", words), 0);
  EXPECT_EQ(words, (Frames{32752, -32768, -16, 80}));

  EXPECT_EQ(WordToPcm16(0xFF, 8), -256);
  EXPECT_EQ(WordToPcm16(0x7FFF, 16), 32767);
  EXPECT_EQ(WordToPcm16(0x00FFFFFF, 24), -1);
  EXPECT_EQ(ReadAkiWords(dir / "missing.aki", words), -2);
}

}  // namespace
}  // namespace s9
