// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files read through libsndfile: the same sound as WAV (own reader and
// libsndfile), AIFF and FLAC gives the same words; WAV files in encodings the
// own reader refuses fall back to libsndfile; an AIFF instrument chunk gives
// the pitch and the loop; what libsndfile cannot read is refused with its
// reason.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/AudioDecode.h"
#include "core/formats/Import.h"
#include "core/sound/Conversion.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace s9 {
namespace {

using test::RecordingFrontend;
using test::TempDir;

bool HaveSox() {
  static const bool have = std::system("command -v sox >/dev/null 2>&1") == 0;
  return have;
}

bool Shell(const std::string& command) {
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path) {
  std::vector<uint8_t> buffer;
  RecordingFrontend fe;
  EXPECT_TRUE(ReadSampleFile(path, buffer, fe)) << path;
  return buffer;
}

bool Logged(const RecordingFrontend& fe, const std::string& line) {
  return std::find(fe.lines.begin(), fe.lines.end(), line) != fe.lines.end();
}

// Every word the sampler would be sent, at 14 bits, of one channel.
std::vector<uint32_t> SentWords(std::span<const uint8_t> words, const SampleSource& source,
                                const SampParms& parms, bool right) {
  RecordingFrontend fe;
  SampleConverter converter(words, source, parms, kMaxTargetBits);
  converter.ChooseChannel(right, fe);
  EXPECT_TRUE(converter.Scan(fe));
  std::vector<uint32_t> out;
  while (!converter.AtEnd()) {
    out.push_back(converter.NextWord());
  }
  return out;
}

// A file read as sending reads it, by its extension.
struct Imported {
  bool ok = false;
  ImportedSample sample;
  std::vector<uint8_t> file;
  RecordingFrontend fe;

  std::vector<uint32_t> Words(bool right) const {
    return SentWords(sample.Words(file), sample.source, sample.parms, right);
  }
};

std::unique_ptr<Imported> Import(const std::filesystem::path& path) {
  auto result = std::make_unique<Imported>();
  result->file = Bytes(path);
  result->ok = ImportSampleFile(result->file, path, "SOUND", kMaxTargetBits, true, result->sample,
                                result->fe);
  return result;
}

// --- The same sound in every container ----------------------------------------

struct Form {
  const char* name;
  const char* encoding;  // sox -e
  int bits;
  bool flac;         // FLAC holds integers of up to 24 bits
  const char* aiff;  // floats go in AIFF-C
};

class SameSound : public ::testing::TestWithParam<Form> {};

TEST_P(SameSound, GivesTheSameWordsFromEveryReaderAndContainer) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  const Form& form = GetParam();
  TempDir dir;
  const auto wav = dir / "tone.wav";
  // Two channels of different tones, not dithered, so that the other files,
  // converted from this one, hold the very same values.
  ASSERT_TRUE(Shell("sox -D -n -r 22050 -e " + std::string(form.encoding) + " -b " +
                    std::to_string(form.bits) + " -c 2 '" + wav.string() +
                    "' synth 0.05 sine 440 sine 660 vol 0.9"));
  const auto own = Import(wav);
  ASSERT_TRUE(own->ok);
  ASSERT_TRUE(own->sample.decoded.empty()) << "a plain WAV file is read by the own reader";

  // The WAV through libsndfile, and the other containers.
  std::vector<std::unique_ptr<Imported>> others;
  {
    auto viaLibrary = std::make_unique<Imported>();
    viaLibrary->file = own->file;
    DecodedAudio decoded;
    ASSERT_TRUE(DecodeAudio(viaLibrary->file, decoded, viaLibrary->fe));
    ASSERT_TRUE(ImportDecoded(decoded, "SOUND", kMaxTargetBits, true, viaLibrary->sample.parms,
                              viaLibrary->fe));
    viaLibrary->sample.source = decoded.source;
    viaLibrary->sample.decoded = std::move(decoded.data);
    viaLibrary->ok = true;
    others.push_back(std::move(viaLibrary));
  }
  std::vector<std::string> containers{form.aiff};
  if (form.flac) {
    containers.push_back("flac");
  }
  for (const std::string& ext : containers) {
    const auto path = dir / ("tone." + ext);
    ASSERT_TRUE(Shell("sox -D '" + wav.string() + "' '" + path.string() + "'")) << ext;
    auto imported = Import(path);
    ASSERT_TRUE(imported->ok) << ext;
    EXPECT_FALSE(imported->sample.decoded.empty()) << ext;
    others.push_back(std::move(imported));
  }
  for (const bool right : {false, true}) {
    const std::vector<uint32_t> expected = own->Words(right);
    ASSERT_GT(expected.size(), 1000u);
    for (std::size_t i = 0; i < others.size(); ++i) {
      const Imported& other = *others[i];
      EXPECT_EQ(other.sample.parms, own->sample.parms) << form.name << " reader " << i;
      EXPECT_EQ(other.sample.source.bitsPerSample, own->sample.source.bitsPerSample);
      EXPECT_EQ(other.Words(right), expected) << form.name << " reader " << i << " right " << right;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Encodings, SameSound,
                         ::testing::Values(Form{"int8", "unsigned-integer", 8, true, "aiff"},
                                           Form{"int16", "signed-integer", 16, true, "aiff"},
                                           Form{"int24", "signed-integer", 24, true, "aiff"},
                                           Form{"int32", "signed-integer", 32, false, "aiff"},
                                           Form{"float32", "floating-point", 32, false, "aifc"},
                                           Form{"float64", "floating-point", 64, false, "aifc"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- WAV encodings the own reader refuses -------------------------------------

TEST(WavFallback, CompressedWavFilesAreReadThroughLibsndfile) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  const struct {
    const char* encoding;
    int tag;
    bool exact;  // the 16-bit values sox decodes are the very ones libsndfile does
  } cases[] = {{"a-law", 6, true}, {"u-law", 7, true}, {"ima-adpcm", 17, false}};
  for (const auto& c : cases) {
    TempDir dir;
    const auto coded = dir / "coded.wav";
    const auto plain = dir / "plain.wav";
    ASSERT_TRUE(Shell("sox -D -n -r 8000 -e " + std::string(c.encoding) + " -c 1 '" +
                      coded.string() + "' synth 0.1 sine 300 vol 0.8"))
        << c.encoding;
    ASSERT_TRUE(Shell("sox -D '" + coded.string() + "' -e signed-integer -b 16 -t wavpcm '" +
                      plain.string() + "'"));
    const auto fallback = Import(coded);
    ASSERT_TRUE(fallback->ok) << c.encoding;
    EXPECT_TRUE(
        Logged(fallback->fe, "cannot read this WAV file-type " + std::to_string(c.tag) + "!"))
        << c.encoding;
    EXPECT_TRUE(Logged(fallback->fe, "reading the WAV file through libsndfile instead"));
    EXPECT_EQ(fallback->sample.source.bitsPerSample, 16);
    const auto reference = Import(plain);
    ASSERT_TRUE(reference->ok);
    EXPECT_EQ(fallback->sample.parms.length, reference->sample.parms.length) << c.encoding;
    if (c.exact) {
      EXPECT_EQ(fallback->Words(false), reference->Words(false)) << c.encoding;
    }
  }
}

TEST(WavFallback, AFileRefusedForItsLayoutIsNotHandedOn) {
  // A bad frame size is no matter of encoding: the own reader's line stands.
  auto file = test::WavFromData(std::vector<uint8_t>(40), test::kWavTagPcm, 1, 16, 22050);
  file[32] = 4;  // BlockAlign 4 for one 16-bit channel
  TempDir dir;
  const auto path = dir / "bad.wav";
  test::WriteFileBytes(path, file);
  const auto imported = Import(path);
  EXPECT_FALSE(imported->ok);
  EXPECT_TRUE(Logged(imported->fe, "error: (NumChannels * BytesPerWord != BytesPerFrame)"));
  EXPECT_EQ(imported->fe.lines.back(),
            "\"bad.wav\" gives 4 bytes per frame, where 1 channel of 16 bits take 2: its header "
            "is damaged; save the sound again as WAV in a sound editor");
  EXPECT_FALSE(Logged(imported->fe, "reading the WAV file through libsndfile instead"));
}

// --- AIFF instrument chunk ----------------------------------------------------

void PutBE16(uint16_t v, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void PutBE32(uint32_t v, std::vector<uint8_t>& out) {
  PutBE16(static_cast<uint16_t>(v >> 16), out);
  PutBE16(static_cast<uint16_t>(v), out);
}
void Chunk(const char* id, const std::vector<uint8_t>& body, std::vector<uint8_t>& out) {
  out.insert(out.end(), id, id + 4);
  PutBE32(static_cast<uint32_t>(body.size()), out);
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) {
    out.push_back(0);
  }
}

// A mono 16-bit AIFF file of a ramp at 22,050 Hz with two markers and an
// instrument chunk whose sustain loop runs between them.
std::vector<uint8_t> AiffWithLoop(uint32_t frames, int baseNote, int detune, uint32_t loopFrom,
                                  uint32_t loopTo, uint16_t playMode) {
  std::vector<uint8_t> comm;
  PutBE16(1, comm);
  PutBE32(frames, comm);
  PutBE16(16, comm);
  // 22050 as an 80-bit extended float: exponent 16383 + 14, mantissa 22050 << 49.
  PutBE16(0x400D, comm);
  PutBE32(0xAC440000, comm);
  PutBE32(0, comm);
  std::vector<uint8_t> mark;
  PutBE16(2, mark);
  for (const auto& [id, pos] : {std::pair<uint16_t, uint32_t>{1, loopFrom}, {2, loopTo}}) {
    PutBE16(id, mark);
    PutBE32(pos, mark);
    mark.push_back(1);  // a name of one character, which with its count is even
    mark.push_back('m');
  }
  std::vector<uint8_t> inst = {
      static_cast<uint8_t>(baseNote), static_cast<uint8_t>(detune), 0, 127, 1, 127};
  PutBE16(0, inst);  // gain
  PutBE16(playMode, inst);
  PutBE16(1, inst);
  PutBE16(2, inst);
  PutBE16(0, inst);  // no release loop
  PutBE16(0, inst);
  PutBE16(0, inst);
  std::vector<uint8_t> ssnd;
  PutBE32(0, ssnd);
  PutBE32(0, ssnd);
  for (uint32_t i = 0; i < frames; ++i) {
    PutBE16(static_cast<uint16_t>(static_cast<int16_t>(i * 20 - 10000)), ssnd);
  }
  std::vector<uint8_t> body = {'A', 'I', 'F', 'F'};
  Chunk("COMM", comm, body);
  Chunk("MARK", mark, body);
  Chunk("INST", inst, body);
  Chunk("SSND", ssnd, body);
  std::vector<uint8_t> file;
  Chunk("FORM", body, file);
  return file;
}

TEST(AiffInstrument, GivesThePitchAndTheLoopByTheWavRules) {
  const struct {
    const char* name;
    int baseNote;
    int detune;
    uint32_t from, to;
    uint16_t playMode;  // 1 forward, 2 forward and backward
    uint16_t pitch;
    uint32_t loopLength;
    char mode;
  } cases[] = {
      // The end marker stands after the loop's last frame.
      {"forward", 48, 0, 100, 900, 1, 48 * 16, 799, 'L'},
      {"alternating", 60, 0, 200, 700, 2, 960, 499, 'A'},
      {"detuned by +25 cents", 60, 25, 100, 900, 1, 964, 799, 'L'},
      {"too short for the sampler", 60, 0, 100, 104, 1, 960, 999, 'O'},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "looped.aif";
    test::WriteFileBytes(path, AiffWithLoop(1000, c.baseNote, c.detune, c.from, c.to, c.playMode));
    const auto imported = Import(path);
    ASSERT_TRUE(imported->ok) << c.name;
    const SampParms& parms = imported->sample.parms;
    EXPECT_EQ(parms.frequency, 22050) << c.name;
    EXPECT_EQ(parms.length, 1000u) << c.name;
    EXPECT_EQ(parms.end, 999u) << c.name;
    EXPECT_EQ(parms.pitch, c.pitch) << c.name;
    EXPECT_EQ(parms.loopLength, c.loopLength) << c.name;
    EXPECT_EQ(parms.loopingMode, c.mode) << c.name;
    EXPECT_TRUE(Logged(imported->fe, "(found 1 loop)")) << c.name;
  }
}

// The instrument's note and detune are signed bytes; a pitch below key 0 (a
// detune down from key 0, a forged negative note) stays at key 0 rather than
// wrapping round to the top of the 16-bit field.
TEST(AiffInstrument, PitchStaysOnTheKeyboard) {
  const struct {
    const char* name;
    int baseNote, detune;
    uint16_t pitch;
  } cases[] = {
      {"key 0 detuned down", 0, -50, 0},     {"key 1 detuned down", 1, -50, 8},
      {"a negative note", -8, 0, 0},         {"the lowest note detuned down", -128, -50, 0},
      {"key 127 detuned up", 127, 50, 2040},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "tuned.aif";
    test::WriteFileBytes(path, AiffWithLoop(1000, c.baseNote, c.detune, 100, 900, 1));
    const auto imported = Import(path);
    ASSERT_TRUE(imported->ok) << c.name;
    EXPECT_EQ(imported->sample.parms.pitch, c.pitch) << c.name;
  }
}

// --- Refusals -----------------------------------------------------------------

TEST(DecodeAudio, WhatLibsndfileCannotReadIsRefusedWithItsReason) {
  const std::string damaged =
      "): it is damaged, cut short or of a kind not read here; if it plays in other programs, "
      "save it again as WAV in a sound editor";
  const struct {
    std::vector<uint8_t> file;
    std::string line;
  } cases[] = {
      {std::vector<uint8_t>(200, 0x01),  // no sound file at all
       "libsndfile cannot read \"x.aif\" (\"Format not recognised.\"" + damaged},
      {{'f', 'L', 'a', 'C', 0, 0, 0, 0},  // a FLAC file cut off
       "libsndfile cannot read \"x.aif\" (\"Format not recognised.\"" + damaged},
      {{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'},  // an AIFF of no chunks
       "libsndfile cannot read \"x.aif\" (\"Channel count is zero.\"" + damaged},
      // An A-law WAV whose LIST chunk announces more than the file holds: the
      // parser of libsndfile 1.2 looped for ever over it.
      {{0x52, 0x49, 0x46, 0x46, 0x82, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
        0x20, 0x12, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40, 0x1F,
        0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x66, 0x61, 0x63, 0x74, 0x04, 0x00, 0x00,
        0x00, 0x50, 0x00, 0x00, 0x00, 0x4C, 0x49, 0x53, 0x54, 0x64, 0x61, 0x74, 0x61, 0x50, 0x00,
        0x00, 0x00, 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xB5, 0xF0, 0x0E, 0x3E, 0x26,
        0x23, 0x23, 0x21, 0x3B, 0x34, 0x63, 0x8C, 0xBF, 0xA7, 0xA0, 0xA3, 0xA1, 0xBA, 0xB6, 0x94,
        0x03, 0x3C, 0x27, 0x20, 0x23, 0x21, 0x25, 0x31, 0x13, 0x86, 0xBD, 0xA4, 0xA0, 0xA3, 0xA1,
        0xA5, 0xB0, 0x99, 0x05, 0x33, 0x24, 0x20, 0x23, 0x20, 0x24, 0x33, 0x05, 0x99, 0xB0, 0xA5,
        0xA0, 0xA3, 0xA0, 0xA4, 0xBD, 0x86, 0x13, 0x31, 0x25, 0x21, 0x23, 0x20, 0x27, 0x3C, 0x03,
        0x94, 0xB6, 0xA5, 0xA1, 0xA3, 0xA0, 0xA6},
       "libsndfile cannot read \"x.aif\" (\"Error in WAV file. No 'data' chunk marker.\"" +
           damaged},
      {std::vector<uint8_t>(200, 'U'),  // text
       "libsndfile cannot read \"x.aif\" (\"Format not recognised.\"): it is text, not a sound "
       "file (\"UUUUUUUUUUUUUUUUUUUUUUUUUUUUUUUU...\"); choose the sound file itself"},
  };
  for (const auto& c : cases) {
    RecordingFrontend fe;
    DecodedAudio decoded;
    EXPECT_FALSE(DecodeAudio(c.file, decoded, fe, nullptr, "x.aif"));
    ASSERT_FALSE(fe.lines.empty());
    EXPECT_EQ(fe.lines.back(), c.line);
  }
}

// --- Files cut short ----------------------------------------------------------

// What reading a sound file gives.
enum class Outcome {
  kWhole,           // every frame
  kWholeInBlocks,   // every frame, and the rest of the last block of an ADPCM encoding
  kCutShort,        // refused: it ends before the frames its header announces
  kBytesShort,      // refused: it holds fewer bytes of sound than its header announces
  kLibraryRefuses,  // refused by libsndfile itself, which finds the file malformed
  kReadToItsEnd,    // its header gives no length: what it holds, without a word
};

struct CutFile {
  const char* name;
  const char* ext;
  // Makes OUT from IN, half a second of a mono 16-bit tone at 22,050 Hz
  // (11,025 frames). Written to a pipe, a file's header gives no length.
  const char* make;
  double keep;         // the share of the file kept
  uint64_t lessBytes;  // and bytes taken off that
  Outcome outcome;
};

void PrintTo(const CutFile& file, std::ostream* out) {
  *out << file.name;
}

class CutShort : public ::testing::TestWithParam<CutFile> {};

TEST_P(CutShort, IsRefusedWhenItsHeaderAnnouncesMoreFrames) {
  if (!HaveSox() || !Shell("command -v sndfile-convert")) {
    GTEST_SKIP() << "sox or sndfile-convert is not installed (./install-deps installs them)";
  }
  constexpr uint64_t kFrames = 11025;
  const CutFile& c = GetParam();
  TempDir dir;
  const auto in = dir / "in.wav";
  const auto whole = dir / (std::string("whole.") + c.ext);
  ASSERT_TRUE(Shell("sox -D -n -r 22050 -b 16 -c 1 '" + in.string() + "' synth 0.5 sine 440"));
  std::string make = c.make;
  for (const auto& [name, path] : {std::pair{"IN", in}, {"OUT", whole}}) {
    make.replace(make.find(name), std::strlen(name), "'" + path.string() + "'");
  }
  ASSERT_TRUE(Shell(make)) << make;
  std::vector<uint8_t> bytes = Bytes(whole);
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.keep) - c.lessBytes);
  const auto cut = dir / (std::string("cut.") + c.ext);
  test::WriteFileBytes(cut, bytes);

  const auto imported = Import(cut);
  const std::string& last = imported->fe.lines.back();
  switch (c.outcome) {
    case Outcome::kWhole:
      ASSERT_TRUE(imported->ok) << last;
      EXPECT_EQ(imported->sample.parms.length, kFrames);
      break;
    case Outcome::kWholeInBlocks:
      ASSERT_TRUE(imported->ok) << last;
      EXPECT_GE(imported->sample.parms.length, kFrames);
      break;
    case Outcome::kBytesShort: {
      EXPECT_FALSE(imported->ok);
      const std::string start = "\"cut." + std::string(c.ext) + "\" holds ";
      const std::string end =
          " bytes of sound its header announces: it was cut short (a copy or a download that "
          "broke off?); send a complete copy of it";
      ASSERT_TRUE(last.starts_with(start) && last.ends_with(end)) << last;
      std::size_t after = 0;
      const uint64_t held = std::stoull(last.substr(start.size()), &after);
      const std::string of = " of the ";
      ASSERT_EQ(last.substr(start.size() + after, of.size()), of) << last;
      const uint64_t announced = std::stoull(last.substr(start.size() + after + of.size()));
      EXPECT_LT(held, announced) << last;
      EXPECT_GT(held, announced / 3) << last;  // half the file is there
      break;
    }
    case Outcome::kCutShort: {
      EXPECT_FALSE(imported->ok);
      const std::string start = "\"cut." + std::string(c.ext) + "\" ends after ";
      const std::string end = " of the " + std::to_string(kFrames) +
                              " frames its header announces: it was cut short (a copy or a "
                              "download that broke off?); send a complete copy of it";
      ASSERT_TRUE(last.starts_with(start) && last.ends_with(end)) << last;
      const uint64_t held = std::stoull(last.substr(start.size()));
      EXPECT_LT(held, kFrames) << last;
      break;
    }
    case Outcome::kLibraryRefuses:
      EXPECT_FALSE(imported->ok);
      EXPECT_TRUE(last.starts_with("libsndfile cannot read \"cut." + std::string(c.ext) + "\""))
          << last;
      break;
    case Outcome::kReadToItsEnd:
      ASSERT_TRUE(imported->ok) << last;
      EXPECT_GT(imported->sample.parms.length, 0u);
      EXPECT_LT(imported->sample.parms.length, kFrames);
      break;
  }
}

// sox writes to a pipe when OUT is "-"; "| cat >" makes the file.
#define PIPED(type) \
  "sox IN -t raw - | sox -t raw -r 22050 -e signed -b 16 -c 1 - -t " type " - | cat > OUT"

INSTANTIATE_TEST_SUITE_P(
    Formats, CutShort,
    ::testing::Values(
        CutFile{"aiff_whole", "aiff", "sox IN OUT", 1, 0, Outcome::kWhole},
        CutFile{"aiff_half", "aiff", "sox IN OUT", 0.5, 0, Outcome::kCutShort},
        CutFile{"aiff_3_bytes", "aiff", "sox IN OUT", 1, 3, Outcome::kCutShort},
        CutFile{"aiff_24bit_stereo_half", "aiff", "sox IN -b 24 -c 2 OUT", 0.5, 0,
                Outcome::kCutShort},
        CutFile{"aifc_float_half", "aifc", "sox IN -e floating-point -b 32 OUT", 0.5, 0,
                Outcome::kCutShort},
        CutFile{"au_whole", "au", "sox IN OUT", 1, 0, Outcome::kWhole},
        CutFile{"au_half", "au", "sox IN OUT", 0.5, 0, Outcome::kCutShort},
        CutFile{"au_ulaw_half", "au", "sox IN -e u-law OUT", 0.5, 0, Outcome::kCutShort},
        CutFile{"w64_whole", "w64", "sox IN OUT", 1, 0, Outcome::kWhole},
        CutFile{"w64_half", "w64", "sox IN OUT", 0.5, 0, Outcome::kCutShort},
        CutFile{"w64_3_bytes", "w64", "sox IN OUT", 1, 3, Outcome::kCutShort},
        CutFile{"w64_ima_adpcm_whole", "w64", "sndfile-convert -ima-adpcm IN OUT", 1, 0,
                Outcome::kWholeInBlocks},
        CutFile{"w64_ima_adpcm_half", "w64", "sndfile-convert -ima-adpcm IN OUT", 0.5, 0,
                Outcome::kBytesShort},
        CutFile{"aifc_ima_adpcm_whole", "aifc", "sndfile-convert -ima-adpcm IN OUT", 1, 0,
                Outcome::kWholeInBlocks},
        CutFile{"aifc_ima_adpcm_half", "aifc", "sndfile-convert -ima-adpcm IN OUT", 0.5, 0,
                Outcome::kBytesShort},
        CutFile{"rf64_whole", "rf64", "sndfile-convert IN OUT", 1, 0, Outcome::kWhole},
        CutFile{"rf64_half", "rf64", "sndfile-convert IN OUT", 0.5, 0, Outcome::kCutShort},
        CutFile{"flac_whole", "flac", "sox IN OUT", 1, 0, Outcome::kWhole},
        CutFile{"flac_half", "flac", "sox IN OUT", 0.5, 0, Outcome::kCutShort},
        CutFile{"flac_3_bytes", "flac", "sox IN OUT", 1, 3, Outcome::kCutShort},
        CutFile{"caf_whole", "caf", "sox IN OUT", 1, 0, Outcome::kWhole},
        CutFile{"caf_half", "caf", "sox IN OUT", 0.5, 0, Outcome::kLibraryRefuses},
        CutFile{"caf_3_bytes", "caf", "sox IN OUT", 1, 3, Outcome::kCutShort},
        // An AU file of unknown size (0xFFFFFFFF), a FLAC file of 0 total
        // samples, and an AIFF file with sox's placeholder lengths.
        CutFile{"au_from_a_pipe_half", "au", PIPED("au"), 0.5, 0, Outcome::kReadToItsEnd},
        CutFile{"flac_from_a_pipe_half", "flac", PIPED("flac"), 0.5, 0, Outcome::kReadToItsEnd},
        CutFile{"aiff_from_a_pipe_half", "aiff", PIPED("aiff"), 0.5, 0, Outcome::kReadToItsEnd},
        CutFile{"aiff_from_a_pipe_whole", "aiff", PIPED("aiff"), 1, 0, Outcome::kWhole}),
    [](const auto& info) { return std::string(info.param.name); });

#undef PIPED

TEST(DecodeAudio, AStopBetweenBlocksEndsTheDecoding) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  TempDir dir;
  const auto path = dir / "long.flac";
  ASSERT_TRUE(Shell("sox -D -n -r 44100 -b 16 -c 1 '" + path.string() + "' synth 2 sine 440"));
  const std::vector<uint8_t> file = Bytes(path);
  RecordingFrontend fe;
  const bool stop = true;
  DecodedAudio decoded;
  EXPECT_FALSE(DecodeAudio(file, decoded, fe, &stop));
  EXPECT_EQ(fe.lines.back(), "user aborted transmit!");
}

}  // namespace
}  // namespace s9
