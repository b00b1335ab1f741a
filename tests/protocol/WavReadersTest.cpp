// SPDX-License-Identifier: GPL-3.0-or-later
// Received WAV files checked by readers that share no code with the writer:
// libsndfile's sndfile-info and sox.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "core/transfer/SampleDump.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"

namespace s9 {
namespace {

using test::SimMachine;
using test::TempDir;

// The output of a command, and whether it exited with 0.
std::pair<std::string, bool> RunCommand(const std::string& command) {
  std::string out;
  // The unique_ptr closes the pipe if appending to the string throws before the explicit pclose
  // below.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) {
    return {"", false};
  }
  std::array<char, 4096> buffer;
  std::size_t n;
  // Reads to the end of the output before closing, so a command that prints more than the pipe
  // holds can still finish.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
    out.append(buffer.data(), n);
  }
  // release() gives up ownership first, so the stream is closed only once and its exit status can
  // be kept.
  const int status = pclose(pipe.release());
  // A command ended by a signal, or a failed pclose, also gives a nonzero status and counts as
  // failure.
  return {out, status == 0};
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct WavCase {
  const char* name;
  uint16_t bits;
  char mode;
  // start and end are word indexes with end included, so 1000 words end at 999.
  uint32_t words, start, end, loopLength;
  std::vector<std::string> mustSay;  // lines sndfile-info must print
};

TEST(WavReaders, AcceptReceivedFiles) {
  if (!RunCommand("command -v sndfile-info && command -v sox").second) {
    GTEST_SKIP() << "sndfile-info or sox is not installed (./install-deps installs them)";
  }
  // The expected loop start is end minus loopLength: 999 - 500 = 499, and 699 - 300 = 399 for the
  // alternating loop. The oneshot case has a loopLength too, yet must report no loop.
  const WavCase cases[] = {
      {"looping",
       12,
       'L',
       1000,
       10,
       999,
       500,
       {"Bit Width     : 12", "Frames      : 1000", "Loop Count   : 1",
        "Type :  0  Start :   499  End :   999", "Offset :    10", "Offset :   999",
        "Midi Note    : 60"}},
      {"oneshot",
       12,
       'O',
       1000,
       0,
       999,
       500,
       {"Frames      : 1000", "Loop Count   : 0", "Offset :     0", "Offset :   999"}},
      {"alternating",
       12,
       'A',
       700,
       0,
       699,
       300,
       {"Frames      : 700", "Type :  1  Start :   399  End :   699"}},
      {"eightbit", 8, 'O', 61, 0, 60, 0, {"Bit Width     : 8", "Frames      : 61"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // A new machine for each case keeps samples of earlier cases out of the sampler.
    SimMachine sim{VirtualSampler()};
    SampParms p;
    CopyName(c.name, p.name);
    p.bitsPerWord = c.bits;
    p.frequency = 22050;
    p.pitch = 965;
    p.loopingMode = c.mode;
    p.start = c.start;
    p.end = c.end;
    p.loopLength = c.loopLength;
    std::vector<int16_t> words(c.words);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // A sawtooth over the full signed range of the word size. With 12 bits, word 0 is -2048,
      // word 110 is 4070 - 2048 = 2022, and word 111 wraps to 11 - 2048 = -2037.
      words[i] =
          static_cast<int16_t>(static_cast<int>(i * 37) % (1 << c.bits) - (1 << (c.bits - 1)));
    }
    const int n = sim.sampler.AddSample(p, words);
    const auto path = dir / (std::string(c.name) + ".wav");
    // Without a received file the readers have nothing to check, so a failure here ends the whole
    // test, later cases included.
    ASSERT_GT(GetSample(sim.machine, path, n), 0) << c.name;

    const auto [info, infoOk] = RunCommand("sndfile-info '" + path.string() + "'");
    EXPECT_TRUE(infoOk) << info;
    EXPECT_TRUE(Contains(info, "WAVE_FORMAT_PCM")) << info;
    EXPECT_TRUE(Contains(info, "Channels      : 1")) << info;
    EXPECT_TRUE(Contains(info, "Sample Rate   : 22050")) << info;
    // The spacing matters: "Loop Count   : 2" would not match this text.
    EXPECT_TRUE(Contains(info, "Count : 2")) << "two cue points\n" << info;
    for (const auto& line : c.mustSay) {
      EXPECT_TRUE(Contains(info, line)) << c.name << ": " << line << "\n" << info;
    }
    const auto [sox, soxOk] = RunCommand("sox --i '" + path.string() + "'");
    EXPECT_TRUE(soxOk) << sox;
    EXPECT_TRUE(Contains(sox, "Channels       : 1")) << sox;
    EXPECT_TRUE(Contains(sox, "Sample Rate    : 22050")) << sox;
  }
}

}  // namespace
}  // namespace s9
