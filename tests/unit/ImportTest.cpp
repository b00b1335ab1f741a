// SPDX-License-Identifier: GPL-3.0-or-later
// Reading .wav and .aki files for sending: real files made by sox, files made by
// our own WAV export, and small crafted files for every refusal and for chunk
// sizes that would lead a careless walk astray.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/formats/Import.h"
#include "core/formats/SoundFiles.h"
#include "core/formats/WavExport.h"
#include "core/io/FileLimits.h"
#include "support/RecordingFrontend.h"
#include "support/Records.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace s9 {
namespace {

using test::RecordingFrontend;
using test::TempDir;
using Lines = std::vector<std::string>;

// --- sox ------------------------------------------------------------------------

bool HaveSox() {
  // A static local is set on first use, so the shell is started once per test program however many
  // cases ask.
  static const bool have = std::system("command -v sox >/dev/null 2>&1") == 0;
  return have;
}

// The standard output of a command, or nullopt when it failed.
std::optional<std::string> RunCommand(const std::string& command) {
  // The unique_ptr closes the pipe with pclose on an early way out, for example when append
  // throws.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    return std::nullopt;
  }
  std::string out;
  std::array<char, 256> chunk;
  std::size_t n;
  // Appends by the count fread returned, so a partly filled last block adds no stale bytes. A
  // count of 0 ends the loop at the end of the output.
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0) {
    out.append(chunk.data(), n);
  }
  // release() takes the pipe from the unique_ptr, otherwise it would be closed twice. Closing it
  // here gives the command's exit status, and a nonzero one discards what was read.
  if (pclose(pipe.release()) != 0) {
    return std::nullopt;
  }
  return out;
}

// --- Crafted RIFF files -------------------------------------------------------

void Append(std::vector<uint8_t>& out, std::string_view text) {
  // Copies the characters without a terminator. A view made from a plain literal stops at the
  // first NUL, so text with zero bytes inside needs an explicit length.
  out.insert(out.end(), text.begin(), text.end());
}
void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
  // RIFF numbers are little-endian: the cast keeps the low 8 bits, so 0x1234 is stored as 34 12.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    // Takes the bytes from the lowest up: 0x12345678 is stored as 78 56 34 12.
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

// A chunk before it is put into a file. Without a stated length its header tells the truth; with
// one, the header lies while body still decides which bytes are really there.
struct Chunk {
  std::string id;
  std::vector<uint8_t> body;
  std::optional<uint32_t> statedLength;  // a length that lies about the body
};

// "RIFF", the true RIFF length, "WAVE", then the chunks, each odd body padded.
std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> out;
  Append(out, "RIFF");
  // A placeholder for bytes 4 to 7; the length is not known until the chunks are in.
  AppendU32(out, 0);
  Append(out, "WAVE");
  for (const Chunk& c : chunks) {
    Append(out, c.id);
    AppendU32(out, c.statedLength.value_or(static_cast<uint32_t>(c.body.size())));
    out.insert(out.end(), c.body.begin(), c.body.end());
    // The padding follows the real body and not the stated length, so a length that lies does not
    // move the bytes that come after it.
    if (c.body.size() % 2 != 0) {
      out.push_back(0);
    }
  }
  // The RIFF length leaves out its own 8 bytes, the id and the number, but counts the pad bytes: a
  // file of 64 bytes states 56.
  PutLE32(static_cast<uint32_t>(out.size() - 8), &out[4]);
  return out;
}

// Builds the plain 16-byte form. Its values are not checked against one another, so a case can
// state a frame size that does not suit its channels and bits. The fields are unsigned, and 0xFFFE
// for the channels comes back from the import as -2.
Chunk Fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
  Chunk c{"fmt ", {}, {}};
  AppendU16(c.body, format);
  AppendU16(c.body, channels);
  AppendU32(c.body, rate);
  AppendU32(c.body, rate * blockAlign);
  AppendU16(c.body, blockAlign);
  AppendU16(c.body, bits);
  return c;
}

// The extensible form: the plain fields, the extension of 22 bytes (valid
// bits, channel mask) and the sub-format GUID, whose tail other software may
// give a meaning of its own.
constexpr std::array<uint8_t, 14> kStandardGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
Chunk FmtExtensible(uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                    uint16_t subFormat,
                    const std::array<uint8_t, 14>& guidTail = kStandardGuidTail) {
  // Starts from the plain 16 bytes and ends at 40: 2 for the extension's size, then the 22 it
  // announces, which are valid bits (2), channel mask (4), sub-format (2) and GUID tail (14).
  Chunk c = Fmt(0xFFFE, channels, rate, blockAlign, bits);
  AppendU16(c.body, 22);
  AppendU16(c.body, bits);
  AppendU32(c.body, 0x3);
  AppendU16(c.body, subFormat);
  c.body.insert(c.body.end(), guidTail.begin(), guidTail.end());
  return c;
}

// Silent sound data. A stated length other than the real one makes a chunk that claims more, or
// less, than the file holds.
Chunk Data(std::size_t bytes, std::optional<uint32_t> statedLength = {}) {
  return Chunk{"data", std::vector<uint8_t>(bytes, 0), statedLength};
}

// A chunk under an id of the caller's choice, for the walk to step over or to stand where a needed
// chunk is missing.
Chunk Junk(const char* id, std::size_t bytes, std::optional<uint32_t> statedLength = {}) {
  return Chunk{id, std::vector<uint8_t>(bytes, 0), statedLength};
}

// 1000 frames of 16-bit mono followed by the given chunks.
std::vector<uint8_t> Mono1000(const std::vector<Chunk>& after) {
  // 2000 bytes at 2 bytes a frame are 1000 frames, numbered 0 to 999. Hence the 999 that the cue
  // and loop tests expect as the end point when a chunk sets none.
  std::vector<Chunk> chunks{Fmt(1, 1, 22050, 2, 16), Data(2000)};
  chunks.insert(chunks.end(), after.begin(), after.end());
  return Riff(chunks);
}

// The lines an import logged after it reported the number of frames.
Lines LinesAfterFrames(const Lines& lines) {
  // Skips the lines about the format, which would be the same in each case, and leaves what the
  // chunks after the sound caused. The result is also empty when the frame count was not logged at
  // all.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("number of frames: ")) {
      return Lines(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
    }
  }
  return {};
}

// --- Real files made by sox ------------------------------------------------------

uint32_t PeriodFor(int rate) {
  // One frame's time in nanoseconds, 1e9 / rate with the fraction dropped: 44100 Hz gives 22675.7
  // and so 22675. Written out as numbers so the test does not repeat the import's own arithmetic.
  switch (rate) {
    case 22050:
      return 45351;
    case 44100:
      return 22675;
    case 48000:
      return 20833;
    default:
      return 20000;  // 96000 Hz is announced as 49999 Hz
  }
}

// The parameters are bits, channels and rate, in that order; the test body and the name generator
// both depend on it.
class ImportSoxWav : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ImportSoxWav, ReadsIntegerPcm) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  const auto [bits, channels, rate] = GetParam();
  TempDir dir;
  const auto path = dir / "sine.wav";
  // The type wavpcm asks sox for the plain PCM form even at 24 and 32 bits. An extensible file
  // would add a log line about its type, which the expected lines below do not have.
  ASSERT_TRUE(RunCommand("sox -n -r " + std::to_string(rate) + " -b " + std::to_string(bits) +
                         " -c " + std::to_string(channels) + " -t wavpcm '" + path.string() +
                         "' synth 0.01 sine 440"));
  // The frame count comes from sox itself, so a mistake in the import's division cannot hide
  // behind the same mistake here.
  const auto soxFrames = RunCommand("soxi -s '" + path.string() + "'");
  ASSERT_TRUE(soxFrames);
  const auto frames = static_cast<uint32_t>(std::stoul(*soxFrames));
  const int bytesPerSample = bits / 8;
  const int frameBytes = bytesPerSample * channels;

  RecordingFrontend fe;
  std::vector<uint8_t> buffer;
  ASSERT_TRUE(ReadSampleFile(path, buffer, fe));
  EXPECT_EQ(fe.lines, Lines{"file path: \"" + path.string() + "\""});
  // Drops the line ReadSampleFile logged, so the next comparison sees what ImportWav adds.
  fe.lines.clear();
  SampParms parms;
  SampleSource source;
  // ImportWav gets the whole file in memory and returns two things: parms, the record for the
  // sampler, and source, which tells where the sound lies in the buffer and how it is stored. The
  // name is given padded with blanks to its full width.
  ASSERT_TRUE(ImportWav(buffer, "SINE      ", 14, true, parms, source, fe));
  EXPECT_EQ(fe.lines,
            (Lines{"data-section length (in bytes): " + std::to_string(frames * frameBytes),
                   "number of channels: " + std::to_string(channels),
                   "sample rate: " + std::to_string(rate),
                   "bytes per frame: " + std::to_string(frameBytes),
                   "bits per sample: " + std::to_string(bits),
                   "bytes per sample: " + std::to_string(bytesPerSample),
                   "number of frames: " + std::to_string(frames)}));

  EXPECT_EQ(source.kind, SampleKind::kWav);
  EXPECT_EQ(source.frameCount, frames);
  EXPECT_EQ(source.channels, channels);
  EXPECT_EQ(source.bytesPerFrame, frameBytes);
  EXPECT_EQ(source.bitsPerSample, bits);
  EXPECT_EQ(source.bytesPerSample, bytesPerSample);
  // dataOffset is the first byte of sound, and the chunk's id stands 8 bytes before it, ahead of
  // the length. The assertion comes first because a smaller offset would put the iterator before
  // the start of the buffer.
  ASSERT_GE(source.dataOffset, 8u);
  EXPECT_EQ(
      std::string(buffer.begin() + source.dataOffset - 8, buffer.begin() + source.dataOffset - 4),
      "data");
  // dataEnd is one past the last byte, so the difference is the length of the sound without a pad
  // byte.
  EXPECT_EQ(source.dataEnd - source.dataOffset, frames * frameBytes);
  EXPECT_LE(source.dataEnd, buffer.size());

  SampParms expected;
  CopyName("SINE", expected.name);
  // The end point is the number of the last frame and not a count: 220 frames would end at 219.
  expected.end = frames - 1;
  expected.loopLength = frames - 1;
  // The cap comes before the period is worked out: 96000 Hz becomes 49999 Hz, whose period is
  // 20000 ns and not the 10416 ns of the real rate.
  expected.frequency = static_cast<uint16_t>(rate > 49999 ? 49999 : rate);
  // The pitch counts sixteenths of a semitone, so 960 is key 60 (60 * 16), the value used when the
  // file has no sampler chunk.
  expected.pitch = 960;
  expected.length = frames;
  expected.period = PeriodFor(rate);
  // A target width is a ceiling: 8-bit sound stays at 8, while 16, 24 and 32 bits go down to 14.
  expected.bitsPerWord = static_cast<uint16_t>(bits < 14 ? bits : 14);
  expected.loopingMode = 'O';
  EXPECT_EQ(parms, expected);

  // At 12 bits and without renaming: the words are capped, no loop is set.
  ASSERT_TRUE(ImportWav(buffer, "SINE      ", 12, false, parms, source, fe));
  expected.bitsPerWord = static_cast<uint16_t>(bits < 12 ? bits : 12);
  expected.loopLength = 0;
  EXPECT_EQ(parms, expected);
}

// Combines 4 widths, 2 channel counts and 4 rates into 32 cases.
INSTANTIATE_TEST_SUITE_P(Formats, ImportSoxWav,
                         ::testing::Combine(::testing::Values(8, 16, 24, 32),
                                            ::testing::Values(1, 2),
                                            ::testing::Values(22050, 44100, 48000, 96000)),
                         [](const auto& info) {
                           // Gives names such as 16bit_2ch_44100Hz, as GoogleTest allows just
                           // letters, digits and underscores in a test's name.
                           return std::to_string(std::get<0>(info.param)) + "bit_" +
                                  std::to_string(std::get<1>(info.param)) + "ch_" +
                                  std::to_string(std::get<2>(info.param)) + "Hz";
                         });

// --- Refusals -------------------------------------------------------------------

struct Refusal {
  const char* name;
  // The whole file as bytes, so a case needs no disk.
  std::vector<uint8_t> file;
  // The lines the refusal ends with: the reader's own short line, then the
  // one that says what is wrong with the file and what to try.
  Lines lastLines;
};

// Overwrites bytes without changing the size; the patch has to end within the vector, as nothing
// is inserted. The vector is taken by value, which leaves the caller's good file as it was for the
// next case.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, std::size_t at, std::string_view with) {
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

// Replaces the true length that Riff stored, which is how the cases tell a wrong header from a
// file that really lost or gained bytes.
std::vector<uint8_t> WithRiffLength(std::vector<uint8_t> bytes, uint32_t length) {
  PutLE32(length, &bytes[4]);
  return bytes;
}

std::vector<uint8_t> Text(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(ImportWavRefusals, EveryCheckLogsItsLineAndWhatIsWrong) {
  const auto good = Riff({Fmt(1, 1, 22050, 2, 16), Data(20)});
  // 12 bytes of RIFF header, 24 of format chunk and 28 of data chunk. The numbers in the messages
  // below are counted from this size, so it is checked first.
  ASSERT_EQ(good.size(), 64u);
  std::vector<uint8_t> extraByte = good;
  // Added after Riff stored the length, so the header still stands for 64 bytes while the file has
  // 65.
  extraByte.push_back(0);
  Chunk shortFmt = Fmt(1, 1, 22050, 2, 16);
  // The header truthfully says 14 here. The next chunk says 16 but has 10, and its case puts it
  // last so that the end of the file is what cuts it off.
  shortFmt.body.resize(14);
  Chunk cutFmt = Fmt(1, 1, 22050, 2, 16);
  cutFmt.body.resize(10);
  cutFmt.statedLength = 16;
  // The extension cut off by the end of the file, though its length is stated.
  Chunk cutExtensible = FmtExtensible(1, 44100, 2, 16, 1);
  cutExtensible.body.resize(30);
  cutExtensible.statedLength = 40;
  const std::array<uint8_t, 14> ambisonicTail{0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                              0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
  // A WAV file of 100 frames of which the copy kept the first 32 bytes of sound.
  auto cut = Riff({Fmt(1, 1, 22050, 2, 16), Data(200)});
  // Keeps the 44 header bytes and 32 of the 200 bytes of sound, 76 in all. The RIFF length still
  // speaks of 244, so the message can say 76 of 244.
  cut.resize(44 + 32);
  // Endings shared by many messages. This one suits a damaged or odd header, where saving the
  // sound anew helps; the next suits a file that lost its end, where only a whole copy does.
  const std::string again = "; save the sound again as WAV in a sound editor";
  const std::string cutShort =
      ": it was cut short (a copy or a download that broke off?); send a complete copy of it";
  // Logged for files of 45 bytes and more without a RIFF start. Shorter ones fail the size check
  // first and give \"bad file (1)\", which is why the short line of text and the longer web page
  // differ.
  const std::string notRiff = "bad file (2) [no 'RIFF' preamble!]";

  // The announced size is the RIFF length plus 8: 55 gives 63, and 0xFFFFFFFF gives 4294967303, a
  // sum that needs more than 32 bits. The format tag and the channel and frame numbers are shown
  // as signed 16-bit values, so the tag 0xFFFF reads -1 and the frame size 0xFFFC reads -4.
  const Refusal cases[] = {
      // A header of 44 bytes is a recording of nothing, and says so; other
      // files of under 45 bytes are no WAV files.
      {"44 bytes", Riff({Fmt(1, 1, 22050, 2, 16), Data(0)}), {"no audio frames"}},
      {"44 bytes, not WAVE",
       Patched(Riff({Fmt(1, 1, 22050, 2, 16), Data(0)}), 8, "AVI "),
       {"bad file (1)",
        "\"x.wav\" is a RIFF file of the kind \"AVI \", not a WAV file (\"WAVE\"); choose the "
        "sound file itself"}},
      {"44 bytes, data stated as 2 bytes",
       Riff({Fmt(1, 1, 22050, 2, 16), Data(0, 2)}),
       {"bad file (1)",
        "\"x.wav\" holds only 44 bytes, too few for a WAV file (44 for its header, then its "
        "sound)" +
            cutShort}},
      {"44 bytes, RIFF length wrong",
       WithRiffLength(Riff({Fmt(1, 1, 22050, 2, 16), Data(0)}), 38),
       {"bad file (1)",
        "\"x.wav\" holds only 44 bytes, too few for a WAV file (44 for its header, then its "
        "sound)" +
            cutShort}},
      {"12 bytes",
       Riff({}),
       {"bad file (1)",
        "\"x.wav\" holds only 12 bytes, too few for a WAV file (44 for its header, then its "
        "sound)" +
            cutShort}},
      {"4 bytes",
       Patched(std::vector<uint8_t>(4), 0, "RIFF"),
       {"bad file (1)",
        "\"x.wav\" holds only 4 bytes, too few for a WAV file (44 for its header, then its "
        "sound)" +
            cutShort}},
      {"no bytes", {}, {"bad file (1)", "\"x.wav\" is empty; choose the sound file itself"}},
      {"2 bytes",
       {0x00, 0x01},
       {"bad file (1)",
        "\"x.wav\" is not a WAV file: it starts with the bytes 00 01, where a WAV file starts "
        "with \"RIFF\"; choose the sound file itself, or save the sound as WAV in a sound editor"}},
      // A text file or a web page saved under a sound file's name.
      {"a line of text",
       Text("hello\n"),
       {"bad file (1)",
        "\"x.wav\" is text, not a WAV file (\"hello\"); choose the sound file itself"}},
      {"a web page",
       Text("\n<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head></html>\n"),
       {notRiff,
        "\"x.wav\" is text, not a WAV file (\"<!DOCTYPE html>\"); choose the sound file itself"}},
      {"a long line of UTF-8 text",
       Text("Caf\xC3\xA9 au lait, une boisson chaude \xC3\xA0 base de caf\xC3\xA9 et de lait"),
       {notRiff,
        "\"x.wav\" is text, not a WAV file (\"Caf?? au lait, une boisson chaud...\"); choose the "
        "sound file itself"}},
      {"an AIFF file",
       Patched(std::vector<uint8_t>(60), 0,
               std::string_view("FORM\0\0\0\x34"
                                "AIFF",
                                12)),
       {notRiff,
        "\"x.wav\" is an AIFF file, not a WAV file: rename it to end in .aif and send it again"}},
      {"a .aki file",
       Patched(std::vector<uint8_t>(200), 0, "\x5C\x2A\x0C\x1B"),
       {notRiff,
        "\"x.wav\" is a .aki sample file, not a WAV file: rename it to end in .aki and send it "
        "again"}},
      {"not RIFF",
       Patched(good, 0, "RIFX"),
       {notRiff,
        "\"x.wav\" is not a WAV file: it starts with the bytes 52 49 46 58, where a WAV file "
        "starts with \"RIFF\"; choose the sound file itself, or save the sound as WAV in a sound "
        "editor"}},
      {"RIFF length one short",
       WithRiffLength(good, 55),
       {"bad file (3), (file_size = 63, iBytesRead = 64)!",
        "\"x.wav\" holds 1 byte more than the 63 its RIFF header announces (something was added "
        "after its end, or its header was not brought up to date)" +
            again}},
      {"a byte after the RIFF chunk",
       extraByte,
       {"bad file (3), (file_size = 64, iBytesRead = 65)!",
        "\"x.wav\" holds 1 byte more than the 64 its RIFF header announces (something was added "
        "after its end, or its header was not brought up to date)" +
            again}},
      {"cut short",
       cut,
       {"bad file (3), (file_size = 244, iBytesRead = 76)!",
        "\"x.wav\" ends after 76 of the 244 bytes its RIFF header announces" + cutShort}},
      {"RIFF length 0xFFFFFFFF",
       WithRiffLength(good, 0xFFFFFFFF),
       {"bad file (3), (file_size = 4294967303, iBytesRead = 64)!",
        "\"x.wav\" gives no true length in its RIFF header (4294967295, as a program writing to a "
        "pipe leaves it)" +
            again}},
      {"RIFF length 0",
       WithRiffLength(good, 0),
       {"bad file (3), (file_size = 8, iBytesRead = 64)!",
        "\"x.wav\" gives no true length in its RIFF header (0, as a program writing to a pipe "
        "leaves it)" +
            again}},
      {"not WAVE",
       Patched(good, 8, "AVI "),
       {"bad file (4) [no 'WAVE' preamble!]",
        "\"x.wav\" is a RIFF file of the kind \"AVI \", not a WAV file (\"WAVE\"); choose the "
        "sound file itself"}},
      {"no fmt",
       Riff({Junk("LIST", 16), Data(20)}),
       {"bad file (4) [no 'fmt ' sub-section!]",
        "\"x.wav\" has no 'fmt ' chunk, which says how its sound is stored: it is damaged, or was "
        "not written as a WAV file" +
            again}},
      {"fmt of 14 bytes",
       Riff({shortFmt, Data(20)}),
       {"bad file (6) ['fmt ' sub-section is < 16 bytes!]",
        "\"x.wav\" has a 'fmt ' chunk of 14 bytes, too few for the 16 that say how its sound is "
        "stored: it is damaged or cut short" +
            again}},
      {"fmt cut off by the end",
       Riff({Data(20), cutFmt}),
       {"bad file (6) ['fmt ' sub-section is < 16 bytes!]",
        "\"x.wav\" has a 'fmt ' chunk of 10 bytes, too few for the 16 that say how its sound is "
        "stored: it is damaged or cut short" +
            again}},
      {"no data",
       Riff({Fmt(1, 1, 22050, 2, 16), Junk("LIST", 20)}),
       {"bad file (4) [no 'data' sub-section!]",
        "\"x.wav\" has no 'data' chunk, which holds the sound: it is damaged or cut short" +
            again}},
      {"ADPCM", Riff({Fmt(2, 1, 22050, 4, 4), Data(20)}), {"cannot read this WAV file-type 2!"}},
      {"tag 0xFFFF",
       Riff({Fmt(0xFFFF, 1, 22050, 2, 16), Data(20)}),
       {"cannot read this WAV file-type -1!"}},
      {"extensible with a plain fmt",
       Riff({Fmt(0xFFFE, 2, 44100, 6, 24), Data(24)}),
       {"\"x.wav\" has a 'fmt ' chunk of 16 bytes, too few for the 40 of the extensible form "
        "(WAVE_FORMAT_EXTENSIBLE) it declares: it is damaged or cut short" +
        again}},
      {"extensible cut off by the end",
       Riff({Data(20), cutExtensible}),
       {"\"x.wav\" has a 'fmt ' chunk of 30 bytes, too few for the 40 of the extensible form "
        "(WAVE_FORMAT_EXTENSIBLE) it declares: it is damaged or cut short" +
        again}},
      {"extensible A-law",
       Riff({FmtExtensible(1, 8000, 1, 8, 6), Data(20)}),
       {"cannot read this WAV file-type: extensible with sub-format 0x0006!"}},
      {"extensible ambisonic",
       Riff({FmtExtensible(4, 44100, 8, 16, 1, ambisonicTail), Data(24)}),
       {"cannot read this WAV file-type: extensible with sub-format "
        "{00000001-0721-11D3-8644-C8C1CA000000}!"}},
      {"float of 24 bits",
       Riff({Fmt(3, 1, 22050, 3, 24), Data(21)}),
       {"bits per sample out of range for IEEE float: 24 (only 32 or 64 can be read)"}},
      {"extensible float of 16 bits",
       Riff({FmtExtensible(1, 22050, 2, 16, 3), Data(20)}),
       {"bits per sample out of range for IEEE float: 16 (only 32 or 64 can be read)"}},
      {"stereo float claiming 4 bytes per frame",
       Riff({Fmt(3, 2, 22050, 4, 32), Data(24)}),
       {"error: (NumChannels * BytesPerWord != BytesPerFrame)",
        "\"x.wav\" gives 4 bytes per frame, where 2 channels of 32 bits take 8: its header is "
        "damaged" +
            again}},
      {"64-bit float claiming 4 bytes per frame",
       Riff({FmtExtensible(1, 22050, 4, 64, 3), Data(24)}),
       {"error: (NumChannels * BytesPerWord != BytesPerFrame)",
        "\"x.wav\" gives 4 bytes per frame, where 1 channel of 64 bits take 8: its header is "
        "damaged" +
            again}},
      {"extensible 65 bits",
       Riff({FmtExtensible(1, 22050, 9, 65, 1), Data(18)}),
       {"bits per sample out of range: 65"}},
      {"7 bits", Riff({Fmt(1, 1, 22050, 1, 7), Data(20)}), {"bits per sample out of range: 7"}},
      {"65 bits", Riff({Fmt(1, 1, 22050, 9, 65), Data(18)}), {"bits per sample out of range: 65"}},
      {"24-bit stereo claiming 4 bytes per frame",
       Riff({Fmt(1, 2, 44100, 4, 24), Data(24)}),
       {"error: (NumChannels * BytesPerWord != BytesPerFrame)",
        "\"x.wav\" gives 4 bytes per frame, where 2 channels of 24 bits take 6: its header is "
        "damaged" +
            again}},
      {"negative channels and frame size",
       Riff({Fmt(1, 0xFFFE, 44100, 0xFFFC, 16), Data(24)}),
       {"error: (NumChannels * BytesPerWord != BytesPerFrame)",
        "\"x.wav\" gives -4 bytes per frame, where -2 channels of 16 bits take -4: its header is "
        "damaged" +
            again}},
      {"half a frame at the end",
       Riff({Fmt(1, 1, 22050, 2, 16), Data(21)}),
       {"error: incomplete data-block!",
        "\"x.wav\" has a 'data' chunk of 21 bytes, which ends inside a frame (2 bytes each): it is "
        "damaged" +
            again}},
      {"data past the end",
       Riff({Fmt(1, 1, 22050, 2, 16), Data(20, 40)}),
       {"error: [dataPtr+dataLength > fileBuf+iBytesRead!]",
        "\"x.wav\" ends after 10 of the 20 frames its 'data' chunk announces" + cutShort}},
      {"data length that wraps 32 bits",
       Riff({Fmt(1, 1, 22050, 2, 16), Data(20, 0xFFFFFFFE)}),
       {"error: [dataPtr+dataLength > fileBuf+iBytesRead!]",
        "\"x.wav\" gives no true length for its 'data' chunk (4294967294, as a program writing to "
        "a pipe leaves it)" +
            again}},
      {"no frames at all",
       Riff({Fmt(1, 1, 22050, 2, 16), Data(0), Junk("LIST", 4)}),
       {"no audio frames"}},
  };
  for (const Refusal& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    // The last argument is the file name the messages quote. The null before it leaves an optional
    // parameter unused.
    EXPECT_FALSE(ImportWav(c.file, "X", 14, true, parms, source, fe, nullptr, "x.wav")) << c.name;
    // The comparison below counts back from the end of the log. A log shorter than the expected
    // lines would put that iterator before the beginning, so the case stops here instead.
    ASSERT_GE(fe.lines.size(), c.lastLines.size()) << c.name;
    // Only the tail is compared: a file that fails late has already logged lines about its length
    // and format, which are not this test's concern.
    EXPECT_EQ(
        Lines(fe.lines.end() - static_cast<std::ptrdiff_t>(c.lastLines.size()), fe.lines.end()),
        c.lastLines)
        << c.name;
    // A refusal goes to the log; the import itself opens no message for the user and leaves that
    // to its caller.
    EXPECT_TRUE(fe.messages.empty()) << c.name;
  }
}

TEST(ImportWavRefusals, WithoutAFileNameTheLineSaysTheFile) {
  RecordingFrontend fe;
  SampParms parms;
  SampleSource source;
  // Leaves out the optional arguments, so the message has no name to quote and starts with \"the
  // file\".
  EXPECT_FALSE(ImportWav(Text("hello\n"), "X", 14, true, parms, source, fe));
  EXPECT_EQ(fe.lines.back(),
            "the file is text, not a WAV file (\"hello\"); choose the sound file itself");
}

TEST(ImportWavRates, OnlyRatesWhosePeriodTheDumpHeaderCarries) {
  // The period (1e9 / rate ns) travels in 21 bits: from 477 Hz down it would
  // not fit (476 Hz: 2,100,840 ns) and would arrive wrapped round, and 0 Hz
  // has no period at all.
  const struct {
    uint32_t rate;
    // The field has 21 bits, so the largest period is 2,097,151. 477 Hz gives 1e9 / 477 =
    // 2,096,436 and just fits. 96000 Hz goes the other way: it is capped at 49,999 Hz and gives
    // 20,000.
    std::optional<uint32_t> period;  // nothing: refused
  } cases[] = {
      {0, std::nullopt}, {1, std::nullopt}, {476, std::nullopt}, {477, 2'096'436},
      {478, 2'092'050},  {44100, 22675},    {96000, 20000},  // capped at 49,999 Hz, as before
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    const bool ok =
        ImportWav(Riff({Fmt(1, 1, c.rate, 2, 16), Data(20)}), "X", 14, true, parms, source, fe);
    EXPECT_EQ(ok, c.period.has_value()) << c.rate;
    if (c.period) {
      EXPECT_EQ(parms.period, *c.period) << c.rate;
    } else {
      // The refusal names the lowest rate that works, so this text has to change along with the
      // width of the period field.
      EXPECT_EQ(fe.lines.back(), "sample rate out of range: " + std::to_string(c.rate) +
                                     " Hz (the sampler can be sent 477 Hz and above)");
    }
  }
}

TEST(ImportWavRefusals, FramesOfNoBytesCannotBeProcessed) {
  // Only a channel count of 0 lets a BlockAlign of 0 through the frame check;
  // the caller reports the file as one it is unable to process.
  const auto file = Riff({Fmt(1, 0, 22050, 0, 16), Data(20)});
  RecordingFrontend fe;
  SampParms parms;
  SampleSource source;
  // This case ends in an ImportFault and not in false, so a caller has to be ready for both.
  EXPECT_THROW(ImportWav(file, "X", 14, true, parms, source, fe), ImportFault);
}

// --- Extensible and float files ----------------------------------------------------

std::vector<std::vector<int64_t>> IntFrames(int channels, int bits) {
  std::vector<std::vector<int64_t>> frames(100, std::vector<int64_t>(channels));
  // 8-bit WAV samples are unsigned, up to 255. Wider ones are signed, and their highest value is
  // 2^(bits - 1) - 1, for example 32767 at 16 bits.
  const int64_t top = bits == 8 ? 255 : (int64_t{1} << (bits - 1)) - 1;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (int c = 0; c < channels; ++c) {
      // Rises by 37 a frame and by 1 a channel, and the remainder keeps it within 0 and top. At 8
      // bits, frame 7 would be 259 and becomes 3.
      frames[i][c] = static_cast<int64_t>(i * 37 + static_cast<std::size_t>(c)) % (top + 1);
    }
  }
  return frames;
}

std::vector<std::vector<double>> FloatFrames(int channels) {
  std::vector<std::vector<double>> frames(100, std::vector<double>(channels));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (int c = 0; c < channels; ++c) {
      // Channel 0 runs from 0 to 0.99 and channel 1 from -0.5 to 0.49, inside the range of -1 to 1
      // that float sound uses.
      frames[i][c] = static_cast<double>(i) / 100.0 - 0.5 * c;
    }
  }
  return frames;
}

TEST(ImportWavForms, ExtensibleAndFloatFiles) {
  using test::FloatWavBytes;
  using test::WavBytes;
  const test::WavForm extensible{true, 0};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> plain;  // the same samples in the plain form, where there is one
    int bits;
    int channels;
    SampleFormat format;
    // The line logged for forms other than plain integer PCM, which has none. It stands between
    // the length of the data and the number of channels.
    std::string typeLine;
  } cases[] = {
      {"extensible PCM 8-bit mono", WavBytes(IntFrames(1, 8), 8, 22050, extensible),
       WavBytes(IntFrames(1, 8), 8, 22050), 8, 1, SampleFormat::kInteger,
       "WAV file-type: extensible with sub-format PCM"},
      {"extensible PCM 16-bit stereo", WavBytes(IntFrames(2, 16), 16, 22050, extensible),
       WavBytes(IntFrames(2, 16), 16, 22050), 16, 2, SampleFormat::kInteger,
       "WAV file-type: extensible with sub-format PCM"},
      {"extensible PCM 24-bit mono", WavBytes(IntFrames(1, 24), 24, 22050, extensible),
       WavBytes(IntFrames(1, 24), 24, 22050), 24, 1, SampleFormat::kInteger,
       "WAV file-type: extensible with sub-format PCM"},
      {"extensible PCM 20 bits in 3 bytes, 3 channels",
       WavBytes(IntFrames(3, 20), 20, 22050, extensible), WavBytes(IntFrames(3, 20), 20, 22050), 20,
       3, SampleFormat::kInteger, "WAV file-type: extensible with sub-format PCM"},
      {"float 32-bit mono",
       FloatWavBytes(FloatFrames(1), 32, 22050),
       {},
       32,
       1,
       SampleFormat::kFloat,
       "WAV file-type: IEEE float"},
      {"float 64-bit stereo",
       FloatWavBytes(FloatFrames(2), 64, 22050),
       {},
       64,
       2,
       SampleFormat::kFloat,
       "WAV file-type: IEEE float"},
      {"extensible float 32-bit stereo", FloatWavBytes(FloatFrames(2), 32, 22050, extensible),
       FloatWavBytes(FloatFrames(2), 32, 22050), 32, 2, SampleFormat::kFloat,
       "WAV file-type: extensible with sub-format IEEE float"},
      {"extensible float 64-bit mono", FloatWavBytes(FloatFrames(1), 64, 22050, extensible),
       FloatWavBytes(FloatFrames(1), 64, 22050), 64, 1, SampleFormat::kFloat,
       "WAV file-type: extensible with sub-format IEEE float"},
  };
  for (const auto& c : cases) {
    // Rounds up to whole bytes: 20 bits take (20 + 7) / 8 = 3 bytes, so a frame of 3 channels is 9
    // bytes. Plain division would give 2.
    const int bytesPerSample = (c.bits + 7) / 8;
    const int frameBytes = bytesPerSample * c.channels;
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    ASSERT_TRUE(ImportWav(c.file, "FORM", 14, true, parms, source, fe)) << c.name;
    EXPECT_EQ(
        fe.lines,
        (Lines{"data-section length (in bytes): " + std::to_string(100 * frameBytes), c.typeLine,
               "number of channels: " + std::to_string(c.channels), "sample rate: 22050",
               "bytes per frame: " + std::to_string(frameBytes),
               "bits per sample: " + std::to_string(c.bits),
               "bytes per sample: " + std::to_string(bytesPerSample), "number of frames: 100"}))
        << c.name;
    EXPECT_EQ(source.format, c.format) << c.name;
    EXPECT_EQ(source.bitsPerSample, c.bits) << c.name;
    EXPECT_EQ(source.bytesPerSample, bytesPerSample) << c.name;
    EXPECT_EQ(source.dataEnd - source.dataOffset, 100u * frameBytes) << c.name;
    // The sound keeps its own width in source.bitsPerSample, while the record for the sampler is
    // capped at the 14 bits asked for.
    EXPECT_EQ(parms.bitsPerWord, std::min(c.bits, 14)) << c.name;
    EXPECT_EQ(parms.length, 100u) << c.name;
    // The two plain float cases have nothing simpler to be compared with.
    if (c.plain.empty()) {
      continue;
    }
    // The extensible form is read exactly as the plain one; only the longer
    // fmt chunk moves the data.
    SampParms plainParms;
    SampleSource plainSource;
    ASSERT_TRUE(ImportWav(c.plain, "FORM", 14, true, plainParms, plainSource, fe)) << c.name;
    EXPECT_EQ(parms, plainParms) << c.name;
    // The extensible format chunk has 40 bytes instead of 16, so the sound starts 24 bytes later.
    EXPECT_EQ(source.dataOffset, plainSource.dataOffset + 24) << c.name;
    // Compares each listed field of the source but the two offsets, which are expected to differ.
    EXPECT_EQ(std::tie(source.frameCount, source.channels, source.bytesPerFrame,
                       source.bitsPerSample, source.bytesPerSample, source.format),
              std::tie(plainSource.frameCount, plainSource.channels, plainSource.bytesPerFrame,
                       plainSource.bitsPerSample, plainSource.bytesPerSample, plainSource.format))
        << c.name;
  }
}

// --- The chunk walk -------------------------------------------------------------------

TEST(ImportChunkWalk, StopsAtTheEndWhateverTheLengthsSay) {
  // A header that ends exactly at the end of the bytes has no room for a body.
  std::vector<uint8_t> bare;
  // Written by hand, as the header of the data chunk has to be the last thing in the file: 12
  // bytes of RIFF header and 8 of chunk header make 20, and the RIFF length says 12.
  Append(bare, "RIFF");
  AppendU32(bare, 12);
  Append(bare, "WAVEdata");
  AppendU32(bare, 0);
  std::vector<uint8_t> oneMore = bare;
  // With one byte after the header the chunk is found, with length 0 and its body at offset 20.
  // The two cases differ by that byte alone.
  oneMore.push_back(0);

  // A chunk whose length, added in 32 bits, would lead the walk back to a
  // planted "data" header inside an earlier chunk's body.
  Chunk planted = Junk("JUNK", 100);
  // The literal holds zero bytes, so it is copied by count and not as a string. It plants the
  // header of a data chunk of 4 bytes at offset 20 of the file, the start of the JUNK body.
  std::copy_n("data\x04\0\0\0", 8, planted.body.begin());
  // The PAD body starts at 12 + 8 + 100 + 8 = 128. Adding 0xFFFFFF94 to that gives 0x100000014,
  // which 32 bits would cut to 0x14 = 20, right at the planted header.
  const auto wrapsBack = Riff({planted, Junk("PAD ", 8, 0xFFFFFF94u)});

  // Where the expected numbers come from: an odd LIST body of 7 bytes gets a pad byte, so the data
  // header is at 28 and its body at 36. A body at 8 past its own header with length 0xFFFFFFF8
  // adds up to 2^32, so a 32-bit step would stay where it is.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // 0 is success. FindChunk also succeeds for a body that runs past the end and hands back the
    // stated length, so checking that the body fits is left to its caller.
    int result;
    uint32_t length;
    uint64_t body;
  } cases[] = {
      {"header ending at the end", bare, kChunkNotFound, 0, 0},
      {"header followed by a byte", oneMore, 0, 0, 20},
      {"odd chunk stepped over with its pad byte", Riff({Junk("LIST", 7), Data(4)}), 0, 4, 36},
      {"first of two wins", Riff({Data(4), Data(6)}), 0, 4, 20},
      {"length 0xFFFFFFFF", Riff({Junk("JUNK", 4, 0xFFFFFFFFu), Data(4)}), kChunkNotFound, 0, 0},
      {"length that would never advance in 32 bits", Riff({Junk("JUNK", 4, 0xFFFFFFF8u), Data(4)}),
       kChunkNotFound, 0, 0},
      {"lengths whose sum wraps 32 bits", wrapsBack, kChunkNotFound, 0, 0},
      {"body claimed past the end", Riff({Data(4, 1000)}), 0, 1000, 20},
      {"past a chunk claimed past the end", Riff({Junk("JUNK", 4, 1000), Data(4)}), kChunkNotFound,
       0, 0},
  };
  for (const auto& c : cases) {
    uint32_t length = 0;
    uint64_t body = 0;
    EXPECT_EQ(FindChunk(c.file, "data", length, body), c.result) << c.name;
    // On failure nothing is expected of length and body, so callers have to look at the result
    // first.
    if (c.result == 0) {
      EXPECT_EQ(length, c.length) << c.name;
      EXPECT_EQ(body, c.body) << c.name;
    }
  }
}

TEST(ImportChunkWalk, OddChunkBeforeDataIsSteppedOver) {
  const auto file = Riff({Fmt(1, 1, 22050, 2, 16), Junk("LIST", 7), Data(8)});
  RecordingFrontend fe;
  SampParms parms;
  SampleSource source;
  ASSERT_TRUE(ImportWav(file, "X", 14, true, parms, source, fe));
  // RIFF header 12, format chunk 24, LIST chunk 16 (8 + 7 + the pad byte), and the 8 bytes of the
  // data header: 60. Without the pad byte the walk would look for the next id one byte early.
  EXPECT_EQ(source.dataOffset, 12u + 24u + 16u + 8u);
  EXPECT_EQ(source.dataEnd, file.size());
  EXPECT_EQ(source.frameCount, 4u);
}

// --- Cue points --------------------------------------------------------------------

Chunk Cue(const std::vector<uint32_t>& offsets, std::optional<uint32_t> count = {},
          std::optional<uint32_t> statedLength = {}) {
  Chunk c{"cue ", {}, statedLength};
  // The chunk is this count followed by 24 bytes for each point. The count can be made to disagree
  // with the records that follow.
  AppendU32(c.body, count.value_or(static_cast<uint32_t>(offsets.size())));
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    AppendU32(c.body, static_cast<uint32_t>(i));  // identifier
    AppendU32(c.body, 0);                         // position
    Append(c.body, "data");
    AppendU32(c.body, 0);  // chunk start
    AppendU32(c.body, 0);  // block start
    // The sample offset is the last field of a record and the one the import takes as the
    // position. The others are filled in just to give the record its full size.
    AppendU32(c.body, offsets[i]);
  }
  return c;
}

TEST(ImportCuePoints, FirstIsTheStartLastIsTheEnd) {
  Chunk truncated = Cue({100, 500});
  // Unlike a wrong point count, which is cut to the points that are there, a cue chunk that claims
  // to run past the file is passed over whole, without a log line.
  truncated.statedLength = 1000;  // runs past the end of the file
  Chunk tooShort = Cue({100});
  // One point needs 4 + 24 = 28 bytes, so 27 is the longest chunk that still holds none.
  tooShort.body.resize(27);
  tooShort.statedLength = 27;
  // The end point is settled first and the start is then measured against it, which is the order
  // of the log lines. Points 100 and 50 therefore keep 50 as the end, and the start falls back to
  // 0. An end of 1000 is one past the last frame, so 999 stays. Of three points the middle one is
  // not used.
  struct Case {
    const char* name;
    Chunk cue;
    uint32_t start, end;
    Lines lines;
  } cases[] = {
      {"one point", Cue({100}), 100, 999, {"(found 1 cue-point)", "cue-point 1 (start): 100"}},
      {"start and end",
       Cue({10, 500}),
       10,
       500,
       {"(found 2 cue-points)", "cue-point 2 (end): 500", "cue-point 1 (start): 10"}},
      {"start after end",
       Cue({100, 50}),
       0,
       50,
       {"(found 2 cue-points)", "cue-point 2 (end): 50",
        "cue-point 1 (start) is out of range! 100 must be less than sample-count 1000 and less "
        "than end-point 50"}},
      {"end at the sample count",
       Cue({10, 1000}),
       10,
       999,
       {"(found 2 cue-points)",
        "cue-point 2 (end) is out of range! 1000 must be less than sample-count 1000",
        "cue-point 1 (start): 10"}},
      {"three points",
       Cue({10, 500, 700}),
       10,
       700,
       {"(found 3 cue-points)", "cue-point 2 (end): 700", "cue-point 1 (start): 10"}},
      {"count beyond the points there",
       Cue({10, 500}, 5),
       10,
       500,
       {"(found 2 cue-points)", "cue-point 2 (end): 500", "cue-point 1 (start): 10"}},
      {"count 0", Cue({10, 500}, 0), 0, 999, {}},
      {"shorter than one point", tooShort, 0, 999, {}},
      {"past the end of the file", truncated, 0, 999, {}},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    // The sample has 1000 frames; start 0 and end 999 are what remains when no usable cue point is
    // found. An odd or broken cue chunk never makes the import itself fail here.
    ASSERT_TRUE(ImportWav(Mono1000({c.cue}), "X", 14, true, parms, source, fe)) << c.name;
    EXPECT_EQ(parms.start, c.start) << c.name;
    EXPECT_EQ(parms.end, c.end) << c.name;
    EXPECT_EQ(LinesAfterFrames(fe.lines), c.lines) << c.name;
  }
}

// --- The sampler chunk ----------------------------------------------------------------

struct Loop {
  // Type 0 comes back as looping mode L and type 1 as A. Start and end are frame numbers.
  uint32_t type, start, end;
};

// A sampler chunk as this system writes it, unless told otherwise.
class Smpl {
 public:
  // Each setter returns the object itself, so a case can be written as one chain that ends in
  // Build and names just what is unusual about it.
  Smpl& Unity(uint32_t note) {
    unityNote_ = note;
    return *this;
  }
  Smpl& Fraction(uint32_t fraction) {
    fraction_ = fraction;
    return *this;
  }
  Smpl& Loops(std::vector<Loop> loops) {
    loops_ = std::move(loops);
    return *this;
  }
  Smpl& LoopCount(uint32_t count) {
    // Overrides the count in the header alone; the records written remain those given to Loops.
    loopCount_ = count;
    return *this;
  }
  Smpl& SamplerData(uint32_t size) {
    samplerData_ = size;
    return *this;
  }
  Smpl& Block(uint8_t flags, int8_t loudness, uint32_t magic = AkiMagic) {
    // The block is written when this was called, and its magic can be changed to make one that
    // must not be recognized.
    block_ = {flags, loudness, magic};
    return *this;
  }

  Chunk Build() const {
    Chunk c{"smpl", {}, {}};
    // Seven fields, then the loop count and the size of the sampler data: 36 bytes before the
    // first loop record. The note is the fourth field and its fraction the fifth.
    for (uint32_t v : {0u, 0u, 20000u, unityNote_, fraction_, 0u, 0u}) {
      AppendU32(c.body, v);
    }
    AppendU32(c.body, loopCount_.value_or(static_cast<uint32_t>(loops_.size())));
    // 24 for each loop record and 24 more for the block. Setting it to 0 instead imitates software
    // that does not count its loops here, and the import then ignores them.
    AppendU32(c.body, samplerData_.value_or(static_cast<uint32_t>(24 * loops_.size() + 24)));
    for (const Loop& l : loops_) {
      // A record has six fields, 24 bytes, with the loop start at byte 8 of the record.
      for (uint32_t v : {0u, l.type, l.start, l.end, 0u, 0u}) {
        AppendU32(c.body, v);
      }
    }
    if (block_) {
      const auto [flags, loudness, magic] = *block_;
      AppendU32(c.body, magic);
      c.body.push_back(flags);
      // A negative offset is stored in two's complement: -5 is the byte 0xFB.
      c.body.push_back(static_cast<uint8_t>(loudness));
      // Zero bytes fill the block up to 24: 4 of magic, 1 of flags, 1 of loudness and these 18.
      c.body.resize(c.body.size() + 18);
    }
    return c;
  }

 private:
  uint32_t unityNote_ = 60;
  uint32_t fraction_ = 0;
  std::vector<Loop> loops_;
  std::optional<uint32_t> loopCount_;    // else the number of loop records
  std::optional<uint32_t> samplerData_;  // else loops and block, as this system counts it
  std::optional<std::tuple<uint8_t, int8_t, uint32_t>> block_;
};

TEST(ImportSamplerChunk, PitchLoopAndBlock) {
  Chunk blockAndMore = Smpl().Block(3, -5).Build();
  // The chunk with its block has 60 bytes and now 64, so the sizes no longer agree and the block
  // must be left alone though its magic is right.
  blockAndMore.body.resize(blockAndMore.body.size() + 4);
  // 24 * 0x0AAAAAAB + 24 is 32 in 32-bit arithmetic: sizes that only match
  // when the count's product wraps, with the magic where a wrapped offset
  // would look for it (in the loop start).
  Chunk wrapped = Smpl().Loops({{0, AkiMagic, 20}}).LoopCount(0x0AAAAAABu).SamplerData(32).Build();
  // 36 header bytes plus the stated 32, so that the size check would pass with wrapped arithmetic.
  wrapped.body.resize(68);

  struct Case {
    const char* name;
    Chunk smpl;
    // Sixteen steps to a semitone: note 61 gives 976, and a fraction of 0x80000000, half a
    // semitone, adds 8 to the 960 of note 60.
    uint16_t pitch;
    // The distance between the loop's two points, whichever comes first: 900 and 100 give 800. An
    // end of 5000 is first cut to 999, which leaves 899. A distance under 5 is no loop, so the
    // default of 999 stays.
    uint32_t loopLength;
    // O when there is no usable loop, L for forward and A for alternating.
    char mode;
    uint8_t flags;
    int32_t loudness;
    Lines lines;
  } cases[] = {
      // As other software writes it: the loop is not counted in the sampler
      // data, so only the pitch is taken.
      {"half a semitone up, loop not counted",
       Smpl().Fraction(0x80000000u).Loops({{0, 100, 600}}).SamplerData(0).Build(),
       968,
       999,
       'O',
       0,
       0,
       {}},
      // Without a loop record the chunk is too short to be read at all.
      {"no loop record", Smpl().Unity(61).SamplerData(0).Build(), 960, 999, 'O', 0, 0, {}},
      {"forward loop",
       Smpl().Unity(61).Loops({{0, 100, 600}}).Build(),
       976,
       500,
       'L',
       0,
       0,
       {"(found 1 loop)", "loop start: 100, loop end: 600"}},
      {"alternating loop",
       Smpl().Loops({{1, 100, 600}}).Build(),
       960,
       500,
       'A',
       0,
       0,
       {"(found 1 loop)", "loop start: 100, loop end: 600"}},
      {"start after end",
       Smpl().Loops({{0, 900, 100}}).Build(),
       960,
       800,
       'L',
       0,
       0,
       {"(found 1 loop)", "loop start: 900, loop end: 100"}},
      {"end beyond the sample",
       Smpl().Loops({{0, 100, 5000}}).Build(),
       960,
       899,
       'L',
       0,
       0,
       {"(found 1 loop)", "loop start: 100, loop end: 999"}},
      {"loop of 4",
       Smpl().Loops({{0, 100, 104}}).Build(),
       960,
       999,
       'O',
       0,
       0,
       {"(found 1 loop)", "loop start: 100, loop end: 104"}},
      {"loop of 5",
       Smpl().Loops({{0, 100, 105}}).Build(),
       960,
       5,
       'L',
       0,
       0,
       {"(found 1 loop)", "loop start: 100, loop end: 105"}},
      {"three loops",
       Smpl().Loops({{0, 100, 600}, {0, 1, 2}, {0, 3, 4}}).Build(),
       960,
       500,
       'L',
       0,
       0,
       {"(found 3 loops (we only use the first one))", "loop start: 100, loop end: 600"}},
      {"block without a loop",
       Smpl().Block(3, -5).Build(),
       960,
       999,
       'O',
       3,
       -5,
       {"detected custom S900/S950 data embedded in WAV!"}},
      {"block after a loop",
       Smpl().Loops({{1, 200, 900}}).Block(1, 50).Build(),
       960,
       700,
       'A',
       1,
       50,
       {"(found 1 loop)", "loop start: 200, loop end: 900",
        "detected custom S900/S950 data embedded in WAV!"}},
      {"chunk longer than the block", blockAndMore, 960, 999, 'O', 0, 0, {}},
      {"wrong magic", Smpl().Block(3, -5, AkiMagic + 1).Build(), 960, 999, 'O', 0, 0, {}},
      {"loop count whose sizes wrap 32 bits",
       wrapped,
       960,
       979,
       'L',
       0,
       0,
       {"(found 178956971 loops (we only use the first one))", "loop start: 999, loop end: 20"}},
  };
  // A chunk that cannot be used, in part or whole, still leaves a sample that can be sent, so the
  // import has to succeed in each case.
  for (const auto& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    ASSERT_TRUE(ImportWav(Mono1000({c.smpl}), "X", 14, true, parms, source, fe)) << c.name;
    EXPECT_EQ(parms.pitch, c.pitch) << c.name;
    EXPECT_EQ(parms.loopLength, c.loopLength) << c.name;
    EXPECT_EQ(parms.loopingMode, c.mode) << c.name;
    EXPECT_EQ(parms.flags, c.flags) << c.name;
    EXPECT_EQ(parms.loudnessOffset, c.loudness) << c.name;
    EXPECT_EQ(parms.end, 999u) << c.name << ": the loop never moves the end point";
    EXPECT_EQ(LinesAfterFrames(fe.lines), c.lines) << c.name;
  }
}

// The pitch stays on the sampler's keyboard, key 0 to key 127 and fifteen
// sixteenths, whatever note the chunk states: a 32-bit note times 16 would
// otherwise wrap round the 16-bit field.
TEST(ImportSamplerChunk, PitchStaysOnTheKeyboard) {
  const struct {
    const char* name;
    uint32_t note, fraction;
    // 127 * 16 + 15 = 2047 is the top. Note 4096 times 16 is 65536, which a 16-bit field would
    // turn into 0, and 0x10000000 times 16 is 2^32, which would be 0 even in 32 bits. Either would
    // arrive as a very low key.
    uint16_t pitch;
  } cases[] = {
      {"key 0 and half a semitone", 0, 0x80000000u, 8},
      {"key 127 and fifteen sixteenths", 127, 0xF0000000u, 2047},
      {"a note above the keyboard", 128, 0, 2047},
      {"a note whose sixteenths wrap 16 bits", 4096, 0x10000000u, 2047},
      {"a note whose sixteenths wrap 32 bits", 0x10000000u, 0, 2047},
      {"the largest note", 0xFFFFFFFFu, 0xF0000000u, 2047},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    // Each chunk gets a loop record because a chunk without one is not read at all, and the pitch
    // would stay at 960 whatever the note.
    ASSERT_TRUE(ImportWav(
        Mono1000({Smpl().Unity(c.note).Fraction(c.fraction).Loops({{0, 100, 600}}).Build()}), "X",
        14, true, parms, source, fe))
        << c.name;
    EXPECT_EQ(parms.pitch, c.pitch) << c.name;
  }
}

// --- Files written by our own WAV export ----------------------------------------------

std::vector<uint8_t> ExportedWav(const SampParms& rec) {
  // BuildWavParts makes what stands before and after the sound, and this puts the file together in
  // memory: header, sound, pad byte, cue chunk, then the parts of the sampler chunk.
  const WavParts parts = BuildWavParts(rec);
  std::vector<uint8_t> file = parts.header;
  for (uint32_t i = 0; i < parts.dataSize; ++i) {
    file.push_back(static_cast<uint8_t>(i * 7));
  }
  // An odd number of bytes needs a pad byte, or the cue chunk after it would start at an odd
  // offset and the import's walk would miss it.
  if (parts.dataSize % 2 != 0) {
    file.push_back(0);
  }
  // The order matters: the sampler chunk is one chunk in three pieces, its head, the loop record
  // and the block. A part that is empty simply adds nothing, as for a one-shot sample.
  for (const auto* part : {&parts.cue, &parts.samplerHead, &parts.loop, &parts.s9Block}) {
    file.insert(file.end(), part->begin(), part->end());
  }
  // Stores the length of what was really put together. The check after it makes sure the export's
  // own figure for the whole file agrees, pad byte included.
  PutLE32(static_cast<uint32_t>(file.size() - 8), &file[4]);
  EXPECT_EQ(file.size(), parts.fileSize);
  return file;
}

TEST(ImportExportedWav, ReadsBackWhatTheExportWrote) {
  SampParms looping = test::Looping1000();
  CopyName("LOOP", looping.name);
  // A start other than 0, so that a start point lost on the way cannot pass as the default.
  looping.start = 10;

  SampParms alternating = looping;
  alternating.length = 700;
  // Below the last frame of 699, which shows that the end point comes from the cue chunk and not
  // from the length.
  alternating.end = 650;
  alternating.loopLength = 300;
  alternating.loopingMode = 'A';
  alternating.flags = kFlagVelocityCrossfade | kFlagReverse;
  // The highest and lowest loudness used here are 50 and -50, so the sign has to survive its trip
  // through one byte.
  alternating.loudnessOffset = 50;

  // One-shot samples have no loop record; the loop length comes back as the
  // import's default. An odd number of 8-bit words puts a pad byte before the
  // cue chunk.
  SampParms oneShot = looping;
  oneShot.bitsPerWord = 8;
  oneShot.length = 1001;
  oneShot.end = 1000;
  oneShot.loopingMode = 'O';
  oneShot.loudnessOffset = -50;
  oneShot.flags = kFlagVelocityCrossfade;

  for (const SampParms& rec : {looping, alternating, oneShot}) {
    const auto file = ExportedWav(rec);
    // The same record is expected at both widths, so its words must have no more than 12 bits;
    // otherwise the lower target would cap them.
    for (const int targetBits : {14, 12}) {
      RecordingFrontend fe;
      SampParms parms;
      SampleSource source;
      ASSERT_TRUE(ImportWav(file, "LOOP      ", targetBits, true, parms, source, fe))
          << rec.loopingMode;
      SampParms expected = rec;
      if (rec.loopingMode == 'O') {
        // With no loop record in the file the original loop length cannot come back, and the
        // import sets the number of the last frame, here 1000.
        expected.loopLength = rec.length - 1;
      }
      EXPECT_EQ(parms, expected) << rec.loopingMode << " at " << targetBits;
      EXPECT_EQ(source.bytesPerSample, rec.bitsPerWord > 8 ? 2 : 1);
      EXPECT_EQ(source.bitsPerSample, rec.bitsPerWord);
      // The flags and the loudness offset travel in this block, and it stands at the very end of
      // the file, so this line shows that the whole sampler chunk was read.
      EXPECT_EQ(fe.lines.back(), "detected custom S900/S950 data embedded in WAV!");
    }
  }
}

// --- .aki files -------------------------------------------------------------------

std::vector<uint8_t> AkiFile(const SampParms& rec, std::size_t dataBytes) {
  // The header is 76 bytes, the magic and the record after it, and the sound that follows is
  // silence. dataBytes is independent of the length in the record, which is how the tests make
  // files that are cut short.
  std::vector<uint8_t> file(kAkiHeaderLength + dataBytes, 0);
  PutLE32(AkiMagic, file.data());
  SampParmsToBytes(rec, std::span(file).subspan<4, kSampParmsSize>());
  return file;
}

// Every field set, for a sample of 60 words of `bits` bits.
SampParms FullRecord(uint16_t bits) {
  // Starts from a record with each field set, then replaces those that have to suit a short
  // sample, so that a field the import forgets shows up as a difference.
  SampParms rec = test::SampParmsWithEveryField("KICK");
  // At 12 bits a word takes 2 bytes, so this length goes with the 120 data bytes used in most
  // cases and gives files of 196 bytes.
  rec.length = 60;
  rec.end = 59;
  rec.loopLength = 20;
  rec.period = 45351;
  rec.bitsPerWord = bits;
  return rec;
}

TEST(ImportAki, KeepsTheWholeRecord) {
  const SampParms rec = FullRecord(12);
  auto file = AkiFile(rec, 120);
  // A name stored with its blanks and no terminator within ten characters.
  std::copy_n("KICK      X", 11, file.begin() + 4 + 34);
  RecordingFrontend fe;
  SampParms parms;
  SampleSource source;
  ASSERT_TRUE(ImportAki(file, 14, parms, source, fe));
  EXPECT_EQ(fe.lines, Lines{"Read 196 bytes"});
  // The name ends at its last non-blank; the cut blanks stay behind the NUL.
  SampParms expected = rec;
  // Compared as raw bytes and not as text, so the terminator has to be written right after KICK
  // while the rest of the field is kept.
  expected.name = {'K', 'I', 'C', 'K', '\0', ' ', ' ', ' ', ' ', ' ', '\0'};
  EXPECT_EQ(parms, expected);
  EXPECT_EQ(source.kind, SampleKind::kAki);
  EXPECT_EQ(source.dataOffset, 76u);
  EXPECT_EQ(source.dataEnd, 196u);
  // No reduction is needed here, as 12 bits are below the target of 14; the words still take 2
  // bytes each.
  EXPECT_EQ(source.bitsPerSample, 12);
  EXPECT_EQ(source.bytesPerSample, 2);
}

TEST(ImportAki, BitsPerWordAreCappedAtTheTarget) {
  struct Case {
    uint16_t stored;
    int target;
    uint16_t sent;
    Lines lines;
  } cases[] = {
      {14, 12, 12, {"Read 196 bytes", "reducing bits per word in .aki file from 14 to 12!"}},
      {14, 14, 14, {"Read 196 bytes"}},
      {16, 14, 14, {"Read 196 bytes", "reducing bits per word in .aki file from 16 to 14!"}},
      {12, 14, 12, {"Read 196 bytes"}},
      {8, 12, 8, {"Read 196 bytes"}},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    ASSERT_TRUE(ImportAki(AkiFile(FullRecord(c.stored), 120), c.target, parms, source, fe));
    EXPECT_EQ(fe.lines, c.lines) << c.stored << " at " << c.target;
    EXPECT_EQ(parms.bitsPerWord, c.sent) << c.stored << " at " << c.target;
    // Capping changes the record for the sampler and not the description of the file: its words
    // are still as wide as they were stored, and whoever reads the sound needs that width.
    EXPECT_EQ(source.bitsPerSample, c.stored);
    EXPECT_EQ(source.bytesPerSample, (c.stored + 7) / 8);
  }
}

SampParms WithLength(SampParms rec, uint32_t length) {
  // Changes the length alone. End point, loop and sound data stay as they were, so a caller that
  // wants a consistent sample has to adjust those as well.
  rec.length = length;
  return rec;
}

SampParms WithPeriod(SampParms rec, uint32_t period) {
  rec.period = period;
  return rec;
}

TEST(ImportAki, EverySampleFromOneWordUp) {
  // A single-cycle waveform of 59 words is 194 bytes; one word makes 78. Any
  // period the dump header carries goes, 0 too (the sampler said so).
  const struct {
    uint32_t words;
    // 59 words make 76 + 118 = 194 bytes. The period 2,097,151 is 2^21 - 1, the largest that 21
    // bits hold, and one more is refused in the test below.
    uint32_t period;
  } cases[] = {{1, 45351}, {2, 45351}, {59, 45351}, {60, 45351}, {59, 2'097'151}, {59, 0}};
  for (const auto& c : cases) {
    SampParms rec = WithPeriod(WithLength(FullRecord(12), c.words), c.period);
    // Keeps the end point at the last word and drops the loop of 20 words, which a sample of one
    // or two words could not contain.
    rec.end = c.words - 1;
    rec.loopLength = 0;
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    ASSERT_TRUE(ImportAki(AkiFile(rec, 2 * c.words), 14, parms, source, fe)) << c.words;
    EXPECT_EQ(fe.lines, Lines{"Read " + std::to_string(76 + 2 * c.words) + " bytes"});
    EXPECT_EQ(parms.length, c.words);
    EXPECT_EQ(parms.period, c.period);
    EXPECT_EQ(source.dataEnd, 76 + 2 * c.words);
  }
}

// Needs a vector that is not empty, as pop_back on an empty one is undefined.
std::vector<uint8_t> WithoutLastByte(std::vector<uint8_t> bytes) {
  bytes.pop_back();
  return bytes;
}

TEST(ImportAki, Refusals) {
  auto wrongMagic = AkiFile(FullRecord(12), 120);
  // Changes a single byte of the magic, so the size and the record are still good and the magic
  // alone decides.
  wrongMagic[3] = 0x1C;
  // The words there are counted by whole bytes: 121 bytes of 12-bit words hold 60, 122 bytes of
  // 24-bit words hold 40 and 120 bytes of 64-bit words hold 15. For the length 0xFFFFFFFF the size
  // in bytes does not fit 32 bits, so a wrapped product could let the file through.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Lines lines;
  } cases[] = {
      // The record cut short: no sample at all.
      {"75 bytes", WithoutLastByte(AkiFile(FullRecord(12), 0)), {"file is corrupt"}},
      {"the record alone",
       AkiFile(FullRecord(12), 0),
       {"Read 76 bytes",
        "file is truncated: the record announces 60 sample words, the file holds 0!"}},
      {"195 bytes",
       AkiFile(FullRecord(12), 119),
       {"Read 195 bytes",
        "file is truncated: the record announces 60 sample words, the file holds 59!"}},
      {"a period the dump header cannot carry",
       AkiFile(WithPeriod(FullRecord(12), 2'097'152), 120),
       {"Read 196 bytes",
        "sample period out of range: 2097152 ns (the sampler can be sent at most 2097151 ns)"}},
      {"wrong magic", wrongMagic, {"Read 196 bytes", "File is not the right kind!"}},
      {"words of no bits",
       AkiFile(FullRecord(0), 120),
       {"Read 196 bytes", "bits per sample out of range: 0"}},
      {"words of 65 bits",
       AkiFile(FullRecord(65), 120),
       {"Read 196 bytes", "bits per sample out of range: 65"}},
      // Words are counted in the width the record's bits give them; half a
      // word at the end is no word.
      {"12-bit words, one missing",
       AkiFile(WithLength(FullRecord(12), 61), 121),
       {"Read 197 bytes",
        "file is truncated: the record announces 61 sample words, the file holds 60!"}},
      {"a dump that ended early",
       AkiFile(WithLength(FullRecord(14), 1000), 640 * 2),
       {"Read 1356 bytes",
        "file is truncated: the record announces 1000 sample words, the file holds 640!"}},
      {"8-bit words",
       AkiFile(WithLength(FullRecord(8), 121), 120),
       {"Read 196 bytes",
        "file is truncated: the record announces 121 sample words, the file holds 120!"}},
      {"24-bit words in 3 bytes",
       AkiFile(WithLength(FullRecord(24), 41), 122),
       {"Read 198 bytes",
        "file is truncated: the record announces 41 sample words, the file holds 40!"}},
      {"64-bit words",
       AkiFile(WithLength(FullRecord(64), 16), 120),
       {"Read 196 bytes",
        "file is truncated: the record announces 16 sample words, the file holds 15!"}},
      {"the largest length there is",
       AkiFile(WithLength(FullRecord(16), 0xFFFFFFFF), 120),
       {"Read 196 bytes",
        "file is truncated: the record announces 4294967295 sample words, the file holds 60!"}},
      {"no words announced",
       AkiFile(WithLength(FullRecord(12), 0), 120),
       {"Read 196 bytes", "file holds no sample: the record announces 0 sample words!"}},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    SampParms parms;
    SampleSource source;
    EXPECT_FALSE(ImportAki(c.file, 14, parms, source, fe)) << c.name;
    // The whole log is compared. A file too short for its record stops before the line with the
    // byte count; the others log that line first and then the one reason.
    EXPECT_EQ(fe.lines, c.lines) << c.name;
  }
}

// --- Reading the file, its extension and its name -----------------------------------------

TEST(ImportReadFile, ReadsTheWholeFileOrSaysWhyNot) {
  TempDir dir;
  // Has a zero byte in the middle, which would end the data early if it were handled as text.
  const std::vector<uint8_t> bytes{1, 2, 3, 0, 5};
  test::WriteFileBytes(dir / "five.wav", bytes);
  test::WriteFileBytes(dir / "empty.wav", {});
  const auto quoted = [](const std::filesystem::path& p) {
    return "file path: \"" + p.string() + "\"";
  };
  struct Case {
    // The path is logged once the file is known to be there, so an empty file gets two lines while
    // a missing one, an empty path and a folder get just the one refusal.
    std::filesystem::path path;
    bool ok;
    Lines lines;
  } cases[] = {
      {dir / "five.wav", true, {quoted(dir / "five.wav")}},
      {dir / "empty.wav", false, {quoted(dir / "empty.wav"), "unable to open file, length is 0!"}},
      {dir / "missing.wav", false, {"file does not exist!"}},
      {"", false, {"file does not exist!"}},
      {dir.path(), false, {"file does not exist!"}},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    // Filled beforehand: after a failure the buffer has to be empty, so bytes of an earlier file
    // cannot be sent by mistake.
    std::vector<uint8_t> buffer{9, 9};
    EXPECT_EQ(ReadSampleFile(c.path, buffer, fe), c.ok) << c.path;
    EXPECT_EQ(fe.lines, c.lines) << c.path;
    EXPECT_EQ(buffer, c.ok ? bytes : std::vector<uint8_t>{}) << c.path;
  }
}

TEST(ImportReadFile, OnlyRegularFilesWithinTheLimitOfTheirKind) {
  // A pipe would block the send for good and a device might never end; a
  // file larger than any sample file of its kind is refused before it is read.
  TempDir dir;
  const auto fifo = dir / "pipe.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto socketPath = dir / "socket.wav";
  // Binding a Unix socket is what creates its entry in the folder; the descriptor is not used for
  // anything else.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array, and the path is copied with its terminator. A length strictly below
  // the size leaves room for both; a very long temporary folder would fail here instead of writing
  // past the array.
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::copy_n(socketPath.string().c_str(), socketPath.string().size() + 1, address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Sparse files: no disk space is taken.
  const auto sized = [&dir](const char* name, uint64_t size) {
    const auto path = dir / name;
    test::WriteFileBytes(path, {});
    // Extends the empty file to the wanted size without writing its contents.
    std::filesystem::resize_file(path, size);
    return path;
  };
  const std::string notRegular =
      "\": it is not a regular file (a device, a pipe, a socket or a folder).";
  const std::string tooLarge = "\": it is too large for a file of its kind.";
  // The limits are inclusive: the largest .aki size is read, and one byte more is refused. The
  // .aki and .wav files each have their own limit, chosen by the extension.
  const struct {
    std::filesystem::path path;
    std::string line;  // empty: read
  } cases[] = {
      {fifo, "cannot read \"" + fifo.string() + notRegular},
      {socketPath, "cannot read \"" + socketPath.string() + notRegular},
      {"/dev/zero", "cannot read \"/dev/zero" + notRegular},
      {sized("big.aki", kMaxAkiFileBytes + 1),
       "cannot read \"" + (dir / "big.aki").string() + tooLarge},
      {sized("big.wav", kMaxWavFileBytes + 1),
       "cannot read \"" + (dir / "big.wav").string() + tooLarge},
      {sized("largest.aki", kMaxAkiFileBytes), ""},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ReadSampleFile(c.path, buffer, fe), c.line.empty()) << c.path;
    // In these cases the path is logged before the refusal, unlike for a missing file. An empty
    // line in the table means the path line is the whole log.
    const Lines expected = c.line.empty() ? Lines{"file path: \"" + c.path.string() + "\""}
                                          : Lines{"file path: \"" + c.path.string() + "\"", c.line};
    EXPECT_EQ(fe.lines, expected) << c.path;
    // The largest file is read whole into memory, so the buffer has to reach exactly the limit; a
    // refused one leaves it empty.
    EXPECT_EQ(buffer.size(), c.line.empty() ? kMaxAkiFileBytes : 0u) << c.path;
  }
  close(fd);
}

// Every sound file the dialog and the help offer is taken by the send check, in
// any case, and goes as a sound file rather than as a .aki.
TEST(ImportFileName, EveryListedSoundFileIsTaken) {
  // Built from the same constants the program uses, so an extension added to the list is tested
  // without a change here.
  std::vector<std::string> names{"a" + std::string(kWavExtension)};
  for (const std::string_view extension : kDecodedSoundExtensions) {
    names.push_back("a" + std::string(extension));
  }
  for (const std::string& lower : names) {
    std::string upper = lower;
    // toupper is undefined for negative values other than EOF, so each character goes in as an
    // unsigned char.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const std::string& name : {lower, upper}) {
      RecordingFrontend fe;
      EXPECT_TRUE(CheckSampleFileExtension(name, fe)) << name;
      EXPECT_EQ(SampleKindOfFile(name), SampleKind::kWav) << name;
    }
  }
  RecordingFrontend fe;
  // The counterpart: a program file is a file of this software too, but it is no sound and has to
  // be refused.
  EXPECT_FALSE(CheckSampleFileExtension("a" + std::string(kProgramFileExtension), fe));
}

TEST(ImportFileName, ExtensionInAnyCase) {
  const struct {
    const char* path;
    bool ok;
    // SampleKindOfFile does not refuse anything: whatever is not .aki counts as kWav, even
    // bass.txt. The extension check therefore has to come first.
    SampleKind kind;
  } cases[] = {
      {"/x/bass.WAV", true, SampleKind::kWav},   {"bass.wav", true, SampleKind::kWav},
      {"/x/kick.Aki", true, SampleKind::kAki},   {"bass.aif", true, SampleKind::kWav},
      {"pad.FLAC", true, SampleKind::kWav},      {"bass.txt", false, SampleKind::kWav},
      {"/x.wav/noext", false, SampleKind::kWav}, {"bass.wav.bak", false, SampleKind::kWav},
      {"bass.", false, SampleKind::kWav},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    EXPECT_EQ(CheckSampleFileExtension(c.path, fe), c.ok) << c.path;
    EXPECT_EQ(SampleKindOfFile(c.path), c.kind) << c.path;
    EXPECT_TRUE(fe.lines.empty());
    if (c.ok) {
      EXPECT_TRUE(fe.messages.empty()) << c.path;
    } else {
      // The message quotes the file's name without its folders, so the expected text is built from
      // the last part of the path.
      const std::string name = std::filesystem::path(c.path).filename().string();
      EXPECT_EQ(fe.messages,
                Lines{"File \"" + name +
                      "\" must have a\n.aki, .wav, .aif, .aiff, .flac, .ogg or other sound "
                      "file-extension!"})
          << c.path;
    }
  }
}

std::string Padded(std::string name) {
  // Fills up with blanks to the full width of a name, which is the form SampleNameFromFileName
  // returns.
  name.resize(kNameLength, ' ');
  return name;
}

TEST(ImportFileName, SampleNameFromFileName) {
  const std::string ascii = " (the sampler's names take only plain ASCII characters)";
  const std::string blank = " (a name needs a character other than a blank)";
  // The line that reports a changed name. It quotes the file name as it was given, extension
  // included, so the user can find the file.
  const auto used = [](const std::string& name, const std::string& file) {
    return "sample name \"" + name + "\" used for file name \"" + file + "\"";
  };
  // The name ends at the first dot, so my.first.sample.wav gives \"my\". One \" (12-bit mono)\" is
  // taken out wherever it stands, but not at the very start, not twice and not in capitals. Then
  // the result is cut or filled to ten characters.
  const struct {
    std::string file;
    std::string name;
    std::string logged;  // empty when the name is the file's own
  } cases[] = {
      {"KICK 01 (12-bit mono).wav", "KICK 01   ", ""},
      {"my.first.sample.wav", "my        ", ""},
      {" (12-bit mono).wav", " (12-bit m", ""},
      {"a (12-bit mono) (12-bit mono).wav", "a (12-bit ", ""},
      {"a (12-bit mono)b.wav", "ab        ", ""},
      {"a (12-BIT MONO).wav", "a (12-BIT ", ""},
      {"ABCDEFGHIJKLMN.wav", "ABCDEFGHIJ", ""},
      {"noext", "noext     ", ""},
      {"  pad.wav", "  pad     ", ""},
      {" !~}{|.wav", " !~}{|    ", ""},  // the edges of the printable range stay
      // Characters the sampler cannot show: cut to 8 bits, the division sign
      // would be 0xF7, which ends the sampler's catalog early.
      {"a\xC3\xB7"
       "b.wav",
       Padded("a_b"),
       used("a_b",
            "a\xC3\xB7"
            "b.wav") +
           ascii},
      {"Caf\xC3\xA9 1.wav", Padded("Caf_ 1"), used("Caf_ 1", "Caf\xC3\xA9 1.wav") + ascii},
      // Beyond 8 bits: U+2603 would be cut to a control code, U+0141 to 'A'.
      {"\xE2\x98\x83.wav", Padded("_"), used("_", "\xE2\x98\x83.wav") + ascii},
      {"\xC5\x81odz.wav", Padded("_odz"), used("_odz", "\xC5\x81odz.wav") + ascii},
      {"\xE9t\xE9.wav", Padded("_t_"), used("_t_", "\xE9t\xE9.wav") + ascii},  // not UTF-8
      {"tab\there.wav", Padded("tab_here"), used("tab_here", "tab\there.wav") + ascii},
      {"del\x7F.wav", Padded("del_"), used("del_", "del\x7F.wav") + ascii},
      {"ABCDEFGHI\xC3\xA9"
       "J.wav",
       "ABCDEFGHI_", used("ABCDEFGHI_", "ABCDEFGHI\xC3\xA9J.wav") + ascii},
      // Nothing but blanks, or nothing at all: the catalog could not tell the
      // sample from any other blank name.
      {".wav", Padded("_"), used("_", ".wav") + blank},
      {"   .wav", Padded("_"), used("_", "   .wav") + blank},
      {"", Padded("_"), used("_", "") + blank},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    // A character of two or three bytes in UTF-8 becomes a single underscore, and the cut to ten
    // counts characters: ABCDEFGHI, the accented letter and J give ABCDEFGHI_. Bytes that are not
    // UTF-8 are replaced one by one.
    const std::string name = SampleNameFromFileName(c.file, fe);
    EXPECT_EQ(name, c.name) << c.file;
    // The frontend is optional: without it the same name comes back and nothing is logged.
    EXPECT_EQ(SampleNameFromFileName(c.file), c.name) << c.file;
    EXPECT_EQ(fe.lines, c.logged.empty() ? Lines{} : Lines{c.logged}) << c.file;
    // Puts the name through the sampler's own name field and back, which shows that the result
    // needs no further repair before it is sent.
    NameArea area;
    CopyName(name, area);
    EXPECT_TRUE(IsValidName(NameText(area))) << c.file;
  }
}

// Names that come with the file (a .aki record) or from the caller (a WAV)
// and break the sampler's rule are repaired the same way, with a log line
// that shows the bytes as they were.
TEST(ImportNames, BrokenNamesAreRepairedBeforeTheyAreSent) {
  const std::string ascii = " (the sampler's names take only plain ASCII characters)";
  const auto used = [](const std::string& name, const std::string& given) {
    return "sample name \"" + name + "\" used in place of \"" + given + "\"";
  };
  // Here a name is raw bytes, one to a character. The log shows bytes with a Latin-1 character as
  // that character in UTF-8, so 0xC9 becomes C3 89, and control codes such as 0x07 or 0x80 as an
  // escape like \\x07. A blank name is quoted as empty.
  const struct {
    std::string given;
    std::string name;
    std::string logged;
  } cases[] = {
      {"KICK", "KICK", ""},
      {"  PAD", "  PAD", ""},
      {"K\xC9"
       "CK",
       "K_CK",
       used("K_CK",
            "K\xC3\x89"
            "CK") +
           ascii},  // shown as Latin-1
      {"A\xF7"
       "B",
       "A_B",
       used("A_B",
            "A\xC3\xB7"
            "B") +
           ascii},
      {"BEL\x07", "BEL_", used("BEL_", "BEL\\x07") + ascii},
      {"X\x7F\x80", "X__", used("X__", "X\\x7F\\x80") + ascii},
      {"ABCDEFGHI\xFF", "ABCDEFGHI_", used("ABCDEFGHI_", "ABCDEFGHI\xC3\xBF") + ascii},
      {"   ", "_", used("_", "") + " (a name needs a character other than a blank)"},
      {"", "_", used("_", "") + " (a name needs a character other than a blank)"},
  };
  for (const auto& c : cases) {
    const Lines logged = c.logged.empty() ? Lines{} : Lines{c.logged};
    {
      RecordingFrontend fe;
      SampParms parms;
      SampleSource source;
      // The WAV way: the name comes from the caller, and the line about the repair follows the one
      // with the number of frames.
      ASSERT_TRUE(ImportWav(Mono1000({}), c.given, 14, true, parms, source, fe)) << c.given;
      EXPECT_EQ(NameText(parms.name), c.name) << c.given;
      EXPECT_EQ(LinesAfterFrames(fe.lines), logged) << c.given;
    }
    {
      SampParms rec = FullRecord(12);
      // Clears the field first, or a shorter name would be followed by the rest of KICK. Each
      // given name has at most ten bytes, so it fits with its terminator.
      rec.name.fill('\0');
      std::copy(c.given.begin(), c.given.end(), rec.name.begin());
      RecordingFrontend fe;
      SampParms parms;
      SampleSource source;
      ASSERT_TRUE(ImportAki(AkiFile(rec, 120), 14, parms, source, fe)) << c.given;
      EXPECT_EQ(NameText(parms.name), c.name) << c.given;
      // The .aki way: the same repair and the same wording, logged after the byte count.
      Lines expected{"Read 196 bytes"};
      expected.insert(expected.end(), logged.begin(), logged.end());
      EXPECT_EQ(fe.lines, expected) << c.given;
    }
  }
}

TEST(ImportFileName, TheWavNameIsTrimmed) {
  RecordingFrontend fe;
  SampParms parms;
  SampleSource source;
  // SampleNameFromFileName returns the name filled with blanks to ten characters, and ImportWav
  // stores it so that it reads back without them, as \"KICK 01\".
  ASSERT_TRUE(ImportWav(Mono1000({}), SampleNameFromFileName("KICK 01 (12-bit mono).wav"), 14, true,
                        parms, source, fe));
  EXPECT_EQ(NameText(parms.name), "KICK 01");
}

}  // namespace
}  // namespace s9
