// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

#include "core/codec/LittleEndian.h"
#include "core/op/SampleOps.h"
#include "core/program/ProgramTransfer.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"
#include "support/Bytes.h"
#include "support/SimMachine.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "support/WireMessages.h"

namespace s9 {
namespace {

using test::Hex;
using test::kCatalogRequest;
using test::kFunction5;
using test::kFunction6;
using test::Logged;
using test::MonoRamp;
using test::ReadFileBytes;
using test::SimMachine;
using test::TempDir;
using test::WavBytes;
using test::WriteFileBytes;

// Counts whole-line matches, so a test can tell one retry notice from three, which a plain look-up
// in the log cannot.
int CountLines(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

class SendSample : public ::testing::Test {
 protected:
  // Passing a bare VirtualSampler replaces the demo content a default SimMachine comes with; the
  // tests that expect number 0 and the name "00" depend on that.
  SendSample() : sim(VirtualSampler()) {}

  std::filesystem::path File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = dir / name;
    WriteFileBytes(path, bytes);
    return path;
  }

  // The data packets the computer sent: every 122-byte block between the dump
  // header and the lone EEX, found by replaying the sent bytes.
  std::vector<std::vector<uint8_t>> SentPackets() {
    // The outer sim is the whole test machine and the inner one its virtual line, which keeps the
    // bytes the computer sent.
    const auto& sent = sim.sim.SentBytes();
    std::vector<std::vector<uint8_t>> packets;
    const std::vector<uint8_t> headerStart = Hex("F0 7E 01");
    auto it = std::search(sent.begin(), sent.end(), headerStart.begin(), headerStart.end());
    if (it == sent.end()) {
      return packets;
    }
    // The dump header ends with an EEX of its own, so it is skipped whole; otherwise the loop
    // below would have to tell that EEX from the closing one.
    it += kDumpHeaderLength;
    // The length is tested first, so the iterator is not read at the end of the bytes. A packet
    // starts with its block number, which wraps at 128, so it cannot be mistaken for EEX. A packet
    // sent again after a NAK is returned again, so the result counts transmissions and not
    // distinct blocks.
    while (sent.end() - it >= static_cast<long>(kDataPacketLength) && *it != EEX) {
      packets.emplace_back(it, it + kDataPacketLength);
      it += kDataPacketLength;
    }
    return packets;
  }

  // Where the first dump header ends in the sent bytes (after the packets
  // that follow, the EEX that closes it is the first such byte).
  std::size_t SentDumpHeaderAt() {
    // The result is an index just past the header, so a header must have been sent before this is
    // called.
    const auto& sent = sim.sim.SentBytes();
    const std::vector<uint8_t> headerStart = Hex("F0 7E 01");
    auto it = std::search(sent.begin(), sent.end(), headerStart.begin(), headerStart.end());
    return static_cast<std::size_t>(it - sent.begin()) + kDumpHeaderLength;
  }

  std::vector<uint8_t> SentDumpHeader() {
    const auto& sent = sim.sim.SentBytes();
    const std::vector<uint8_t> headerStart = Hex("F0 7E 01");
    auto it = std::search(sent.begin(), sent.end(), headerStart.begin(), headerStart.end());
    if (it == sent.end()) {
      // An empty result lets a test assert the size before it indexes into the header.
      return {};
    }
    return {it, it + kDumpHeaderLength};
  }

  TempDir dir;
  SimMachine sim;
};

TEST_F(SendSample, ThousandFramesAtFourteenBits) {
  const auto path = File("TONE.wav", MonoRamp(1000, 16, 32767));
  ASSERT_TRUE(PutSample(sim.machine, path));

  const auto header = SentDumpHeader();
  ASSERT_EQ(header.size(), 19u);
  EXPECT_EQ(header[5], 14) << "bits per word";
  EXPECT_EQ(Decode21(&header[9]), 1000u) << "length";
  EXPECT_EQ(Decode21(&header[6]), 1'000'000'000u / 44100) << "period";
  const auto packets = SentPackets();
  ASSERT_EQ(packets.size(), 17u);
  for (std::size_t k = 0; k < packets.size(); ++k) {
    EXPECT_EQ(packets[k][0], k) << "block number";
    EXPECT_EQ(packets[k][121], XorChecksum(packets[k].data(), 1, 121)) << k;
  }
  // The 17th holds 40 words and 20 words of zero.
  EXPECT_TRUE(std::all_of(packets[16].begin() + 1 + 80, packets[16].begin() + 121,
                          [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(sim.CountSent(kFunction5), 1);
  EXPECT_EQ(sim.CountSent(kFunction6), 1);
  EXPECT_EQ(sim.CountSent(kCatalogRequest), 2) << "the number, then the renaming search";

  const auto* held = sim.sampler.FindSample(0);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(NameText(held->parms.name), "TONE") << "renamed by the sample header";
  EXPECT_EQ(held->parms.length, 1000u);
  EXPECT_EQ(held->words.size(), 1000u);
  EXPECT_EQ(sim.fe.lines.back(), "sample written ok! (index=0)");
  EXPECT_EQ(sim.machine.BusyCount(), 0);
}

// A send names its file before the packets; the file's format, the sample's
// parameters and the scaling are detail lines, what the send did is not.
TEST_F(SendSample, NamesTheTransferAndLogsItsRecordsAsDetails) {
  const auto path = File("TONE.wav", MonoRamp(1000, 16, 32767));
  ASSERT_TRUE(PutSample(sim.machine, path));
  EXPECT_EQ(sim.fe.started,
            (std::vector<std::pair<std::string, std::size_t>>{{"TONE.wav", kDataPacketLength}}));
  EXPECT_EQ(sim.fe.progress, (std::pair<std::size_t, std::size_t>{17, 17}));
  EXPECT_EQ(sim.fe.transfersEnded, 1);
  EXPECT_EQ(sim.fe.plainLines,
            (std::vector<std::string>{"no Samples or programs in S950!",
                                      "computing largest absolute sample value (wait...)", ".",
                                      "..", "...", "sample written ok! (index=0)"}));
  for (const std::string& line :
       {"file path: \"" + path.string() + "\"", std::string("rs232 baud-rate: 38400"),
        std::string("data-section length (in bytes): 2000"), std::string("Sample Parameters:"),
        std::string("sample name: \"TONE\"")}) {
    EXPECT_TRUE(Logged(sim.fe.details, line)) << line;
  }
}

// The two headers differ on purpose in this check: the dump header announces the true 1001 words,
// while the sample header sent afterwards to rename it carries the next even number, 1002.
TEST_F(SendSample, OddLengthIsEvenedInTheRenamingHeader) {
  const auto path = File("ODD.wav", MonoRamp(1001, 16, 20000));
  ASSERT_TRUE(PutSample(sim.machine, path));
  EXPECT_EQ(Decode21(&SentDumpHeader()[9]), 1001u);
  EXPECT_EQ(sim.sampler.FindSample(0)->parms.length, 1002u);
}

TEST_F(SendSample, NakOnTheDumpHeaderSendsNoPacket) {
  sim.sampler.AddFault(*ParseFault("nak-dump-header"));
  const auto path = File("NAKHDR.wav", MonoRamp(200, 16, 1000));
  EXPECT_FALSE(PutSample(sim.machine, path));
  EXPECT_TRUE(SentPackets().empty());
  EXPECT_TRUE(
      Logged(sim.fe.lines, "packet \"not-acknowledge\" (NAK) received! memory full? (block=0)"));
  // A well-formed header refused: the sampler has no room for the sample.
  EXPECT_TRUE(Logged(sim.fe.lines,
                     "the sampler refused the sample before its first word: its memory may be "
                     "full. A lower send rate (put --rate HZ, or \"Send at sample rate\" in the "
                     "window) or a shorter file would fit"));
  EXPECT_EQ(sim.CountSent(kFunction6), 1);
}

TEST_F(SendSample, PacketRefusedThreeTimesTruncatesTheSample) {
  sim.sampler.AddFault(*ParseFault("nak-packet:5:3"));
  const auto path = File("TRUNC.wav", MonoRamp(1000, 16, 1000));
  std::string why;
  EXPECT_FALSE(PutSample(sim.machine, path, &why)) << "a sample that did not arrive is no success";
  EXPECT_EQ(why,
            "only 300 of 1000 sample words arrived; the sampler refused block 5 three times: "
            "check the cable and try again at a lower baud rate; if it refuses the same block "
            "again, its memory may be full: delete samples on the sampler or send a shorter file");
  const auto& lines = sim.fe.lines;
  EXPECT_EQ(CountLines(lines, "retrying 3 times..."), 1);
  EXPECT_EQ(CountLines(lines, "packet \"not-acknowledge\" (NAK) received! memory full? (block=5)"),
            3);
  EXPECT_TRUE(Logged(lines, "sent 300 of 1000 sample words!"));
  // What the sampler answered, then both causes a refusal at every
  // transmission can have: a noisy line and a full memory.
  EXPECT_TRUE(Logged(lines,
                     "the sampler refused block 5 three times: check the cable and try again at "
                     "a lower baud rate; if it refuses the same block again, its memory may be "
                     "full: delete samples on the sampler or send a shorter file."));
  EXPECT_TRUE(Logged(lines, "sample length was truncated!"));
  EXPECT_FALSE(Logged(lines, "sample written ok!"));
  EXPECT_EQ(sim.CountSent(kCatalogRequest), 2) << "no renaming, only the look for what was left";
  EXPECT_TRUE(Logged(lines,
                     "Partial sample 0 \"00\" (300 of 1000 words, without its name) is left on "
                     "the sampler: delete it there."));
  const auto& sent = sim.sim.SentBytes();
  const auto eex = std::find(sent.begin() + static_cast<long>(SentDumpHeaderAt()), sent.end(), EEX);
  ASSERT_NE(eex, sent.end());
  EXPECT_EQ(std::vector<uint8_t>(eex + 1, eex + 1 + static_cast<long>(kCatalogRequest.size())),
            kCatalogRequest)
      << "the dump is closed before anything else";
  EXPECT_EQ(sim.CountSent(kFunction6), 1);
  EXPECT_TRUE(std::equal(kFunction6.rbegin(), kFunction6.rend(), sent.rbegin()));
}

// A full memory shows on the line as a packet refused at every transmission:
// the message names both causes, and the words that fitted are named as the
// partial sample they became.
TEST_F(SendSample, FullMemoryRefusesThePacketThatNoLongerFits) {
  sim.sampler.SetMemoryWords(330);
  const auto path = File("FULL.wav", MonoRamp(1000, 16, 1000));
  std::string why;
  EXPECT_FALSE(PutSample(sim.machine, path, &why));
  EXPECT_EQ(why,
            "only 300 of 1000 sample words arrived; the sampler refused block 5 three times: "
            "check the cable and try again at a lower baud rate; if it refuses the same block "
            "again, its memory may be full: delete samples on the sampler or send a shorter file");
  EXPECT_EQ(CountLines(sim.fe.lines,
                       "packet \"not-acknowledge\" (NAK) received! memory full? "
                       "(block=5)"),
            3);
  EXPECT_TRUE(Logged(sim.fe.lines,
                     "Partial sample 0 \"00\" (300 of 1000 words, without its name) is left on "
                     "the sampler: delete it there."));
  const VirtualSampler::Sample* left = sim.sampler.FindSample(0);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->words.size(), 300u);
}

// One refusal stays within the allowed tries, so the send must recover and end exactly like an
// undisturbed one, with all 1000 words and the new name.
TEST_F(SendSample, PacketRefusedOnceIsRepeated) {
  sim.sampler.AddFault(*ParseFault("nak-packet:5:1"));
  const auto path = File("ONCE.wav", MonoRamp(1000, 16, 1000));
  EXPECT_TRUE(PutSample(sim.machine, path));
  const auto& lines = sim.fe.lines;
  EXPECT_EQ(CountLines(lines, "packet \"not-acknowledge\" (NAK) received! memory full? (block=5)"),
            1);
  EXPECT_EQ(CountLines(lines, "retrying 3 times..."), 1);
  EXPECT_EQ(lines.back(), "sample written ok! (index=0)");
  EXPECT_EQ(SentPackets().size(), 18u) << "17 packets, one of them twice";
  EXPECT_EQ(sim.sampler.FindSample(0)->words.size(), 1000u);
}

// 60 x 140 frames make 140 packets, enough to pass the wrap at 128. Block 130 goes out as 130 -
// 128 = 2, while the log keeps the full number so that a message can be matched to a place in the
// sample.
TEST_F(SendSample, PacketNumbersWrapAtSevenBitsButLogInFull) {
  sim.sampler.AddFault(*ParseFault("nak-packet:130:1"));
  const auto path = File("LONG.wav", MonoRamp(60 * 140, 16, 1000));
  EXPECT_TRUE(PutSample(sim.machine, path));
  EXPECT_TRUE(
      Logged(sim.fe.lines, "packet \"not-acknowledge\" (NAK) received! memory full? (block=130)"));
  const auto packets = SentPackets();
  // Block 130 is refused once and so stands at indexes 130 and 131; the size is asserted first
  // because the next line indexes into the packets.
  ASSERT_GT(packets.size(), 131u);
  EXPECT_EQ(packets[130][0], 2);
}

TEST_F(SendSample, ExistingNameReusesItsNumber) {
  // The fixture's own machine is empty and stays unused here, as a name can only be found again on
  // a sampler that already has it.
  SimMachine demo;  // holds KICK, SAW LOOP and PAD ALT as samples 0, 1, 2
  const auto path = File("SAW LOOP.wav", MonoRamp(300, 16, 1000));
  ASSERT_TRUE(PutSample(demo.machine, path));
  EXPECT_TRUE(Logged(demo.fe.lines, "found sample \"SAW LOOP\" at index 1"));
  EXPECT_EQ(demo.sampler.FindSample(1)->words.size(), 300u) << "replaced";
}

TEST_F(SendSample, WithoutRenamingTheSampleKeepsItsNumberName) {
  SendOptions options;
  options.autoRename = false;
  const auto path = File("NONAME.wav", MonoRamp(100, 16, 1000));
  ASSERT_TRUE(PutSample(sim.machine, path, nullptr, options));
  EXPECT_EQ(sim.fe.lines.back(), "sample written ok!");
  EXPECT_EQ(sim.CountSent(kCatalogRequest), 1);
  EXPECT_EQ(NameText(sim.sampler.FindSample(0)->parms.name), "00");
}

// The eight bytes are a RIFF tag and a size of zero with no content behind them. The whole record
// of sent bytes is compared, so function 5, a catalog request or a dump header would each fail the
// test.
TEST_F(SendSample, RefusedFileSendsOnlyFunctionSix) {
  const auto path = File("bad.wav", Hex("52 49 46 46 00 00 00 00"));
  EXPECT_FALSE(PutSample(sim.machine, path));
  EXPECT_EQ(sim.sim.SentBytes(), kFunction6);
}

TEST_F(SendSample, BusyLinkRefusesWithoutTouchingTheLine) {
  std::optional<BusyScope> busy(std::in_place, sim.machine);
  EXPECT_FALSE(PutSample(sim.machine, File("A.wav", MonoRamp(10, 16, 100))));
  EXPECT_TRUE(sim.sim.SentBytes().empty());
  busy.reset();
}

// 19200 frames are 320 packets, and a line every 8 gives 320 / 8 = 40. 20000 frames are 334
// packets, and a line every 32, at packets 0, 32 and on to 320, gives 11; at the finer step there
// would be 42. The change of step therefore lies between 320 and 334 packets.
TEST_F(SendSample, ProgressLinesEveryEightOrThirtyTwoPackets) {
  struct Case {
    std::size_t frames;
    std::size_t dotLines;
  } cases[] = {{19200, 40}, {20000, 11}};
  for (const auto& c : cases) {
    // A new machine for each case starts with an empty log, so dots from the first case are not
    // counted in the second.
    SimMachine s{VirtualSampler()};
    ASSERT_TRUE(PutSample(
        s.machine, File("P" + std::to_string(c.frames) + ".wav", MonoRamp(c.frames, 16, 1000))));
    std::size_t dots = 0;
    for (const auto& line : s.fe.lines) {
      if (!line.empty() && line.find_first_not_of('.') == std::string::npos) {
        // The counter does two jobs: it counts the dot lines and demands that each one be a single
        // dot longer than the one before.
        EXPECT_EQ(line.size(), ++dots);
      }
    }
    EXPECT_EQ(dots, c.dotLines) << c.frames;
  }
}

// --- Round trips: receive from the sampler, send back ----------------------------

TEST(SendRoundTrip, AkiCarriesWordsAndEveryHeaderField) {
  TempDir dir;
  SimMachine source{VirtualSampler::WithDemoContent()};
  const auto aki = dir / "SAW LOOP.aki";
  ASSERT_GT(GetSample(source.machine, aki, 1), 0);
  const auto& original = *source.sampler.FindSample(1);

  SimMachine target{VirtualSampler()};
  ASSERT_TRUE(PutSample(target.machine, aki));
  const auto* back = target.sampler.FindSample(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->words, original.words);
  SampParms expected = original.parms;
  expected.length += expected.length % 2;  // the renaming header evens the length
  SampParms got = back->parms;
  EXPECT_EQ(NameText(got.name), NameText(expected.name));
  // The names have just been compared as text. Copying one over the other keeps raw name bytes out
  // of the comparison of the whole header, which would otherwise fail if only their padding
  // differed.
  got.name = expected.name;
  EXPECT_EQ(got, expected);
}

TEST(SendRoundTrip, WavCarriesPointsModesAndFlags) {
  for (int number : {0, 1, 2}) {
    TempDir dir;
    SimMachine source{VirtualSampler::WithDemoContent()};
    const auto& original = *source.sampler.FindSample(number);
    // The file is named after the sample because a sent WAV takes its name from the file, as
    // TONE.wav becomes "TONE".
    const auto wav = dir / (std::string(NameText(original.parms.name)) + ".wav");
    ASSERT_GT(GetSample(source.machine, wav, number), 0);

    SimMachine target{VirtualSampler()};
    ASSERT_TRUE(PutSample(target.machine, wav));
    const auto& got = target.sampler.FindSample(0)->parms;
    const auto& want = original.parms;
    EXPECT_EQ(NameText(got.name), NameText(want.name));
    EXPECT_EQ(got.start, want.start);
    EXPECT_EQ(got.end, want.end);
    EXPECT_EQ(got.loopingMode, want.loopingMode);
    EXPECT_EQ(got.pitch, want.pitch);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.loudnessOffset, want.loudnessOffset);
    // A one-shot sample does not loop, so its loop length is left out of the comparison.
    if (want.loopingMode != kLoopOneShot) {
      EXPECT_EQ(got.loopLength, want.loopLength);
    }
    // Normalisation rescales a sample whose peak is not full scale; with a
    // full-scale peak the words come back as they were.
    const auto& words = source.sampler.FindSample(number)->words;
    // 2047 is the top of the signed 12-bit range. Only the positive end is looked for, so a sample
    // that reaches -2048 but not 2047 is not held to coming back unchanged.
    const bool fullScale =
        std::any_of(words.begin(), words.end(), [](int16_t w) { return w == 2047; });
    if (fullScale) {
      EXPECT_EQ(target.sampler.FindSample(0)->words, words);
    }
  }
}

TEST(SendRoundTrip, ShortSamplesGoBackAsTheyCame) {
  // A single-cycle waveform of 59 words gives a .aki file of 194 bytes, less
  // than one packet's worth; it must go back all the same.
  for (const std::size_t words : {1u, 2u, 59u}) {
    TempDir dir;
    SimMachine source{VirtualSampler()};
    SampParms rec;
    CopyName("CYCLE", rec.name);
    rec.frequency = 31250;
    rec.pitch = 960;
    // The end is the index of the last word and not a count, so a sample of one word ends at 0.
    rec.end = static_cast<uint32_t>(words - 1);
    rec.loopingMode = kLoopOneShot;
    std::vector<int16_t> wave(words);
    for (std::size_t i = 0; i < words; ++i) {
      // Spreads a rising ramp over the 12-bit range, starting at -2048: two words give -2048 and
      // 0. The subtraction is unsigned and wraps for the lower half; the cast to 16 bits brings
      // back the negative value.
      wave[i] = static_cast<int16_t>((i * 4096 / words) - 2048);
    }
    ASSERT_EQ(source.sampler.AddSample(rec, wave), 0);
    const auto aki = dir / "CYCLE.aki";
    ASSERT_GT(GetSample(source.machine, aki, 0), 0) << words;
    // The file is 76 bytes of header and two bytes for each word: 76 + 2 x 59 = 194, and 78 for a
    // single word.
    EXPECT_EQ(std::filesystem::file_size(aki), 76 + 2 * words);

    SimMachine target{VirtualSampler()};
    std::string why;
    ASSERT_TRUE(PutSample(target.machine, aki, &why)) << words << ": " << why;
    const auto* back = target.sampler.FindSample(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(NameText(back->parms.name), "CYCLE");
    EXPECT_EQ(back->words, wave);
    // The period is compared with what the source sampler holds, because the record built above
    // sets a frequency and no period.
    EXPECT_EQ(back->parms.period, source.sampler.FindSample(0)->parms.period);
  }
}

// --- What a send that did not end well leaves on the sampler ------------------------

// The demo machine holds KICK, SAW LOOP and PAD ALT as samples 0, 1, 2, so a
// new sample goes to number 3.
// How the sampler keeps what a failed dump left, beyond what the virtual one
// does (it keeps the words that arrived, also none).
enum class Keeps {
  kWhatArrived,
  // The sample as its dump header announced it, also when no word arrived:
  // an empty sample is made at the header, and a partial one lists the
  // announced length.
  kTheAnnouncedLength,
};

struct PartialRow {
  const char* name;
  const char* file;   // sent as a 1000-frame WAV file
  const char* fault;  // empty: none
  bool escape;        // Escape after the first packet has arrived
  const char* line;   // what the log and the batch's message say; empty: nothing is left
  Keeps keeps = Keeps::kWhatArrived;
};

const PartialRow kPartialRows[] = {
    {"NakStorm", "TONE.wav", "nak-packet:5:3", false,
     "Partial sample 3 \"03\" (300 of 1000 words, without its name) is left on the sampler: "
     "delete it there"},
    {"Escape", "TONE.wav", "", true,
     "Partial sample 3 \"03\" (60 of 1000 words, without its name) is left on the sampler: "
     "delete it there"},
    {"OverASampleOfTheSameName", "SAW LOOP.wav", "nak-packet:5:3", false,
     "Partial sample 1 \"01\" (300 of 1000 words, without its name) is left on the sampler in "
     "place of \"SAW LOOP\": delete it there"},
    // The sampler made the sample at the header: it is left with no words.
    {"NothingArrived", "TONE.wav", "nak-packet:0:3", false,
     "Empty sample 3 \"03\" (0 of 1000 words, without its name) is left on the sampler: "
     "delete it there"},
    {"HeaderRefused", "TONE.wav", "nak-dump-header", false, ""},
    {"HeaderUnanswered", "TONE.wav", "no-ack:header", false, ""},
    // A sampler that keeps the announced length: what arrived is what the
    // words acknowledged say, not the sampler's header.
    {"NakStormKeepingTheLength", "TONE.wav", "nak-packet:5:3", false,
     "Partial sample 3 \"03\" (300 of 1000 words, without its name) is left on the sampler: "
     "delete it there",
     Keeps::kTheAnnouncedLength},
    // ... and makes an empty sample at the header, which is named too.
    {"NothingArrivedKeepingAnEmptySample", "TONE.wav", "nak-packet:0:3", false,
     "Empty sample 3 \"03\" (0 of 1000 words, without its name) is left on the sampler: "
     "delete it there",
     Keeps::kTheAnnouncedLength},
    {"HeaderUnansweredKeepingAnEmptySample", "TONE.wav", "no-ack:header", false,
     "Empty sample 3 \"03\" (0 of 1000 words, without its name) is left on the sampler: "
     "delete it there",
     Keeps::kTheAnnouncedLength},
    // The sampler stops answering after the dump header: it may have made an
    // empty sample, and the catalog cannot say.
    {"SamplerFallsSilentAtTheHeader", "TONE.wav", "silence-after:2", false,
     "The sampler may hold an empty sample 3 \"03\" (0 of 1000 words sent, without its name): "
     "look for it in its catalog and delete it there"},
    // The sampler stops answering after packet 8: the catalog cannot say.
    {"SamplerFallsSilent", "TONE.wav", "silence-after:12", false,
     "The sampler may hold a partial sample 3 \"03\" (540 of 1000 words sent, without its "
     "name): look for it in its catalog and delete it there"},
    // ... or after the closing EEX: every word arrived, the name could not.
    {"SilentBeforeTheName", "TONE.wav", "silence-after:21", false,
     "The sampler may hold sample 3 \"03\" (all 1000 words, without its name): look for it in "
     "its catalog and rename or delete it there"},
};

// GoogleTest finds this overload by the type of its argument and prints the row's name in failure
// reports instead of its raw bytes.
void PrintTo(const PartialRow& row, std::ostream* os) {
  *os << row.name;
}

class PartialSamples : public ::testing::TestWithParam<PartialRow> {};

TEST_P(PartialSamples, TheFailureNamesWhatWasLeft) {
  const PartialRow& row = GetParam();
  TempDir dir;
  SimMachine sim;
  const auto path = dir / row.file;
  WriteFileBytes(path, MonoRamp(1000, 16, 20000));
  if (*row.fault != '\0') {
    sim.sampler.AddFault(*ParseFault(row.fault));
  }
  if (row.escape) {
    sim.fe.onLine = [&](const std::string& line) {
      if (line == ".") {
        sim.machine.RequestAbort();
      }
    };
  }
  // At the dump header, an empty sample under the number; at the next
  // request after the dump, its words padded to the announced length.
  bool dumping = false;
  if (row.keeps == Keeps::kTheAnnouncedLength) {
    sim.sampler.SetObserver([&](MessageDirection dir, std::span<const uint8_t> bytes) {
      if (dir != MessageDirection::kFromComputer || bytes.size() < 4) {
        return;
      }
      SampParms announced;
      CopyName("03", announced.name);
      if (bytes.size() == kDumpHeaderLength && bytes[1] == kNonRealTime && bytes[2] == 0x01) {
        dumping = true;
        sim.sampler.SetSample(3, announced, {});
      } else if (dumping && bytes[0] == BEX && bytes[1] == 0x47) {
        dumping = false;
        const auto* held = sim.sampler.FindSample(3);
        std::vector<int16_t> words = held != nullptr ? held->words : std::vector<int16_t>{};
        if (!words.empty()) {
          words.resize(1000);
          sim.sampler.SetSample(3, announced, words);
        }
      }
    });
  }
  EXPECT_FALSE(SendFileList(sim.machine, {path}));
  ASSERT_EQ(sim.fe.messages.size(), 1u);
  const std::string& message = sim.fe.messages[0];
  const std::string line = row.line;
  if (line.empty()) {
    EXPECT_EQ(message.find("sampler may hold"), std::string::npos) << message;
    EXPECT_EQ(message.find("left on the sampler"), std::string::npos) << message;
    EXPECT_EQ(sim.sampler.Samples().size(), 3u);
    return;
  }
  EXPECT_TRUE(Logged(sim.fe.lines, line + ".")) << "the log says it";
  EXPECT_TRUE(message.ends_with("\n" + line + "."))
      << "so does the batch's message, in the window and the CLI: " << message;
  if (row.escape) {
    EXPECT_EQ(message.find("Could not send \"" + path.string() + "\": stopped by the user"), 0u)
        << message;
  }
  EXPECT_EQ(sim.machine.BusyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sends, PartialSamples, ::testing::ValuesIn(kPartialRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample the user named "01" is not what a failed dump to number 1 left:
// neither when the sampler kept nothing of that dump (its header went
// unanswered) nor when it kept an empty sample 1 "01" beside it.
TEST(PartialSampleRetry, ASampleHeldBeforeTheDumpIsNeverTakenForWhatItLeft) {
  for (const bool keptEmpty : {false, true}) {
    SCOPED_TRACE(keptEmpty);
    TempDir dir;
    SimMachine sim{VirtualSampler()};
    SampParms rec;
    CopyName("01", rec.name);
    rec.frequency = 31250;
    rec.pitch = 960;
    rec.end = 99;
    rec.loopingMode = kLoopOneShot;
    ASSERT_EQ(sim.sampler.AddSample(rec, std::vector<int16_t>(100, 7)), 0);
    sim.sampler.AddFault(*ParseFault(keptEmpty ? "nak-packet:0:3" : "no-ack:header"));
    const auto path = dir / "TONE.wav";
    WriteFileBytes(path, MonoRamp(1000, 16, 20000));

    SampleSendAttempt attempt;
    ASSERT_FALSE(PutSample(sim.machine, path, attempt));
    if (keptEmpty) {
      ASSERT_NE(attempt.partial, std::nullopt);
      EXPECT_EQ(attempt.partial->number, 1);
      EXPECT_EQ(attempt.partial->words, 0u);
      ASSERT_NE(sim.sampler.FindSample(1), nullptr);
      EXPECT_TRUE(sim.sampler.FindSample(1)->words.empty());
    } else {
      EXPECT_EQ(attempt.partial, std::nullopt);
      EXPECT_EQ(sim.sampler.Samples().size(), 1u);
    }
    EXPECT_EQ(sim.sampler.FindSample(0)->words, std::vector<int16_t>(100, 7));
  }
}

TEST(PartialSampleRetry, ARetryReplacesWhatItsFailedAttemptLeft) {
  // Packet 5 is refused three times per failed attempt: the first attempt
  // fails; the retry either goes through or fails the same way.
  for (const bool retryFails : {false, true}) {
    TempDir dir;
    SimMachine sim;
    sim.sampler.AddFault({FaultKind::kNakPacket, 5, retryFails ? 6 : 3});
    const auto path = dir / "TONE.wav";
    WriteFileBytes(path, MonoRamp(1000, 16, 20000));

    SampleSendAttempt attempt;
    ASSERT_FALSE(PutSample(sim.machine, path, attempt));
    const PartialSample left{3, "03", "", 300, 1000, true};
    EXPECT_EQ(attempt.partial, left);
    EXPECT_TRUE(attempt.failure.starts_with("only 300 of 1000 sample words arrived;"))
        << attempt.failure;

    EXPECT_EQ(PutSample(sim.machine, path, attempt), !retryFails);
    EXPECT_TRUE(
        Logged(sim.fe.lines, "sending to sample 3 \"03\" again, which an earlier attempt left"));
    EXPECT_EQ(sim.sampler.Samples().size(), 4u) << "one number for both attempts";
    const auto* sample = sim.sampler.FindSample(3);
    ASSERT_NE(sample, nullptr);
    if (retryFails) {
      EXPECT_EQ(attempt.partial, left);
    } else {
      EXPECT_EQ(attempt.partial, std::nullopt);
      EXPECT_EQ(NameText(sample->parms.name), "TONE");
      EXPECT_EQ(sample->words.size(), 1000u);
    }
  }
}

TEST(PartialSampleRetry, ALeftoverThatIsGoneIsNotSoughtAgain) {
  // The user deleted the partial sample between the attempts (or it never
  // was): the retry looks up its number as a first attempt does.
  TempDir dir;
  SimMachine sim;
  const auto path = dir / "TONE.wav";
  WriteFileBytes(path, MonoRamp(1000, 16, 20000));
  SampleSendAttempt attempt;
  // Number 7 is made up and not on the sampler. Trusting it blindly would put the sample there;
  // the send has to check it against the catalog and fall back to the next free number, 3.
  attempt.partial = PartialSample{7, "07", "", 300, 1000, true};
  ASSERT_TRUE(PutSample(sim.machine, path, attempt));
  EXPECT_EQ(NameText(sim.sampler.FindSample(3)->parms.name), "TONE");
  EXPECT_FALSE(sim.sampler.FindSample(7));
}

TEST(SendToAGivenNumber, TheCallerChoosesTheNumber) {
  // A restore puts two samples of the same name on the sampler as two: the
  // number is its choice, not the look-up by name.
  TempDir dir;
  SimMachine sim;
  const auto path = dir / "KICK.wav";
  WriteFileBytes(path, MonoRamp(100, 16, 20000));
  SampleSendAttempt attempt;
  // Without this the name KICK would be found at number 0 and that sample replaced, as in
  // ExistingNameReusesItsNumber.
  attempt.number = 3;
  ASSERT_TRUE(PutSample(sim.machine, path, attempt)) << attempt.failure;
  EXPECT_EQ(NameText(sim.sampler.FindSample(0)->parms.name), "KICK") << "left alone";
  EXPECT_EQ(NameText(sim.sampler.FindSample(3)->parms.name), "KICK");
  EXPECT_EQ(sim.sampler.FindSample(3)->words.size(), 100u);
}

// --- Batches -----------------------------------------------------------------------

class Batch : public SendSample {
 protected:
  // A programs file holding the demo machine's programs.
  std::filesystem::path ProgramsFile(const std::string& name) {
    // A separate machine makes the file, so that fetching the programs adds nothing to the bytes
    // sent and the lines logged on the fixture's machine.
    SimMachine demo;
    const auto path = dir / name;
    // EXPECT is used because GoogleTest's ASSERT macros return without a value, which a function
    // that returns a path does not allow.
    EXPECT_GT(GetPrograms(demo.machine, path), 0);
    return path;
  }

  // Where in the sent bytes the first dump header and the first program are.
  long FirstDump() { return Find(Hex("F0 7E 01")); }
  long FirstProgram() { return Find(Hex("F0 47 00 09 40")); }
  // Gives the index of the first match, or -1 when the bytes were not sent. Two positions can be
  // put in order only once the earlier one is known not to be -1.
  long Find(const std::vector<uint8_t>& what) {
    const auto& sent = sim.sim.SentBytes();
    const auto it = std::search(sent.begin(), sent.end(), what.begin(), what.end());
    return it == sent.end() ? -1 : it - sent.begin();
  }
};

TEST_F(Batch, SamplesFirstThenTheLastProgramsFileWithAWarning) {
  const auto x = ProgramsFile("x.prg");
  const auto a = File("a.wav", MonoRamp(100, 16, 1000));
  const auto y = ProgramsFile("y.prg");
  SendFileList(sim.machine, {x, a, y});
  EXPECT_EQ(sim.sampler.Samples().size(), 1u);
  EXPECT_EQ(sim.sampler.ProgramMessages().size(), 2u);
  ASSERT_GE(FirstDump(), 0);
  EXPECT_GT(FirstProgram(), FirstDump()) << "the programs go after the samples";
  EXPECT_EQ(
      sim.fe.messages,
      std::vector<std::string>{"Warning: You chose 2 .prg files! Only one should be "
                               "chosen...\nSent programs file \"" +
                               y.string() + "\"\nEach .prg file contains multiple Akai programs."});
}

TEST_F(Batch, AFileThatIsNoSampleStopsTheBatch) {
  const auto a = File("a.wav", MonoRamp(100, 16, 1000));
  const auto notes = File("notes.txt", {'h', 'i'});
  const auto b = File("b.wav", MonoRamp(100, 16, 1000));
  EXPECT_FALSE(SendFileList(sim.machine, {a, notes, b}));
  EXPECT_EQ(sim.sampler.Samples().size(), 1u) << "b.wav is not sent";
  ASSERT_EQ(sim.fe.messages.size(), 2u) << "the extension message, then the batch's report";
  EXPECT_EQ(sim.fe.messages[1],
            "Could not send \"" + notes.string() +
                "\": the file was not accepted: it must have a .aki, .wav, "
                ".aif, .aiff, .flac, .ogg or other sound file-extension!.\nNot sent:\n\"" +
                notes.string() + "\"\n\"" + b.string() + "\"");
}

TEST_F(Batch, AnUndeliveredSampleStopsTheBatchAndSaysWhatWasNotSent) {
  // The sampler refuses packet 1 of every dump three times: a.wav stops there.
  sim.sampler.AddFault(*ParseFault("nak-packet:1:3"));
  const auto a = File("a.wav", MonoRamp(100, 16, 1000));
  const auto p = ProgramsFile("p.prg");
  const auto b = File("b.wav", MonoRamp(100, 16, 1000));
  EXPECT_FALSE(SendFileList(sim.machine, {a, p, b}));
  EXPECT_EQ(sim.fe.messages,
            std::vector<std::string>{
                "Could not send \"" + a.string() +
                "\": only 60 of 100 sample words arrived; the sampler refused block 1 three "
                "times: check the cable and try again at a lower baud rate; if it refuses the "
                "same block again, its memory may be full: delete samples on the sampler or "
                "send a shorter file.\nPartial sample 0 \"00\" (60 of 100 words, without its name) "
                "is left on "
                "the sampler: delete it there.\nNot sent:\n\"" +
                a.string() + "\"\n\"" + p.string() + "\"\n\"" + b.string() + "\""});
  const auto& lines = sim.fe.lines;
  const auto listed = std::find(lines.begin(), lines.end(), "files not sent:");
  ASSERT_NE(listed, lines.end());
  EXPECT_EQ(std::vector<std::string>(listed + 1, lines.end()),
            (std::vector<std::string>{"  \"" + a.string() + "\"", "  \"" + p.string() + "\"",
                                      "  \"" + b.string() + "\""}));
  EXPECT_TRUE(sim.sampler.ProgramMessages().empty()) << "the programs stood after the failure";
}

TEST_F(Batch, AStopWhileASampleIsFinishingEndsTheBatch) {
  // Escape while the first sample's closing request goes out: that sample has
  // arrived, but nothing after it may go, the programs included.
  const auto p = ProgramsFile("p.prg");
  const auto a = File("a.wav", MonoRamp(100, 16, 1000));
  const auto b = File("b.wav", MonoRamp(100, 16, 1000));
  const std::vector<std::filesystem::path> files{p, a, b};
  sim.fe.onLine = [&](const std::string& line) {
    if (line == "sample written ok! (index=0)") {
      sim.machine.RequestAbort();
    }
  };
  EXPECT_FALSE(SendFileList(sim.machine, files));
  EXPECT_EQ(sim.sampler.Samples().size(), 1u);
  EXPECT_TRUE(sim.sampler.ProgramMessages().empty());
  EXPECT_EQ(sim.fe.messages, std::vector<std::string>{"Stopped by the user after \"" + a.string() +
                                                      "\".\nNot sent:\n\"" + b.string() + "\"\n\"" +
                                                      p.string() + "\""});
}

}  // namespace
}  // namespace s9
