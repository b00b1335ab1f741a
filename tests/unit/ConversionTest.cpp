// SPDX-License-Identifier: GPL-3.0-or-later
// The words sent to the sampler: normalised WAV samples, 8-bit pass-through,
// .aki words in offset form with their rounding reduction, and the packing of
// each word into two 7-bit data bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/formats/Import.h"
#include "core/sound/Conversion.h"
#include "support/RecordingFrontend.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"

namespace s9 {
namespace {

using test::RecordingFrontend;
using test::TempDir;
using Lines = std::vector<std::string>;
using Words = std::vector<uint32_t>;

constexpr const char* kScanLine = "computing largest absolute sample value (wait...)";

bool HaveSox() {
  static const bool have = std::system("command -v sox >/dev/null 2>&1") == 0;
  return have;
}

// The samples, interleaved by frame, as a little-endian container of
// ceil(bits / 8) bytes each: signed and left-justified, or unsigned at 8 bits.
std::vector<uint8_t> SampleBytes(const std::vector<int64_t>& samples, int bits) {
  const int width = (bits + 7) / 8;
  std::vector<uint8_t> out;
  for (const int64_t s : samples) {
    const uint64_t stored =
        bits == 8 ? static_cast<uint64_t>(s) : static_cast<uint64_t>(s) << (8 * width - bits);
    for (int i = 0; i < width; ++i) {
      out.push_back(static_cast<uint8_t>(stored >> (8 * i)));
    }
  }
  return out;
}

bool SoxWrites(int bits) {
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A PCM WAV file holding the samples. sox writes the depths it knows (8, 16,
// 24 and 32 bits) from raw data; the others (12, 20 and 64 bits) no common
// tool writes, so they are assembled here in the same layout.
std::vector<uint8_t> WavFile(const std::vector<int64_t>& samples, int bits, int channels) {
  const auto data = SampleBytes(samples, bits);
  if (SoxWrites(bits)) {
    TempDir dir;
    test::WriteFileBytes(dir / "in.raw", data);
    const std::string command =
        "sox -D -t raw -r 22050 -e " + std::string(bits == 8 ? "unsigned" : "signed") + " -b " +
        std::to_string(bits) + " -c " + std::to_string(channels) + " -L '" +
        (dir / "in.raw").string() + "' -t wavpcm '" + (dir / "out.wav").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::ReadFileBytes(dir / "out.wav");
  }
  const auto frameBytes = static_cast<uint16_t>((bits + 7) / 8 * channels);
  std::vector<uint8_t> file(44);
  std::copy_n("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20, file.begin());
  PutLE16(1, &file[20]);
  PutLE16(static_cast<uint16_t>(channels), &file[22]);
  PutLE32(22050, &file[24]);
  PutLE32(22050u * frameBytes, &file[28]);
  PutLE16(frameBytes, &file[32]);
  PutLE16(static_cast<uint16_t>(bits), &file[34]);
  std::copy_n("data", 4, &file[36]);
  PutLE32(static_cast<uint32_t>(data.size()), &file[40]);
  file.insert(file.end(), data.begin(), data.end());
  PutLE32(static_cast<uint32_t>(file.size() - 8), &file[4]);
  return file;
}

// An imported file with its converter, as a send sets them up.
struct Send {
  std::vector<uint8_t> file;
  SampParms parms;
  SampleSource source;
  RecordingFrontend fe;
  std::optional<SampleConverter> converter;

  bool ImportWavFile(std::vector<uint8_t> bytes, bool sendAs12Bits, bool useRightChan) {
    file = std::move(bytes);
    RecordingFrontend importLog;
    const int targetBits = TargetBits(sendAs12Bits);
    if (!ImportWav(file, "TEST", targetBits, true, parms, source, importLog)) {
      return false;
    }
    converter.emplace(file, source, parms, targetBits);
    converter->ChooseChannel(useRightChan, fe);
    return converter->Scan(fe);
  }

  bool ImportAkiFile(std::vector<uint8_t> bytes, bool sendAs12Bits) {
    file = std::move(bytes);
    RecordingFrontend importLog;
    const int targetBits = TargetBits(sendAs12Bits);
    if (!ImportAki(file, targetBits, parms, source, importLog)) {
      return false;
    }
    converter.emplace(file, source, parms, targetBits);
    return converter->Scan(fe);
  }

  Words Next(std::size_t n) {
    Words words;
    for (std::size_t i = 0; i < n; ++i) {
      words.push_back(converter->NextWord());
    }
    return words;
  }
};

// --- Normalised WAV files ------------------------------------------------------------

struct Example {
  const char* name;
  int bits;
  std::vector<int64_t> samples;
  bool sendAs12Bits;
  Words words;
  std::string scale;  // the scale line between its line breaks
  std::string statistics;
};

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t k2To62 = int64_t{1} << 62;

class ConversionNormalised : public ::testing::TestWithParam<Example> {};

TEST_P(ConversionNormalised, ScalesThePeakToFullRange) {
  const Example& e = GetParam();
  if (SoxWrites(e.bits) && !HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  Send send;
  ASSERT_TRUE(send.ImportWavFile(WavFile(e.samples, e.bits, 1), e.sendAs12Bits, false));
  ASSERT_TRUE(send.converter->Normalised());
  send.converter->LogScale(send.fe);
  EXPECT_EQ(send.Next(e.samples.size()), e.words);
  EXPECT_TRUE(send.converter->AtEnd());
  send.converter->LogStatistics(send.fe);
  EXPECT_EQ(send.fe.lines,
            (Lines{kScanLine, "\r\nscale factor (targ max/file max): " + e.scale + "\r\n",
                   e.statistics}));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ConversionNormalised,
    ::testing::Values(Example{"FullScale16",
                              16,
                              {32767, -32767, 0, 2, 3, -3},
                              false,
                              {16382, 0, 8191, 8191, 8192, 8190},
                              "8191/32767 = 0.250",
                              "target_max: 16383, scaled-max: 16382, scaled-min: 0"},
                      Example{"LoneMostNegative16",
                              16,
                              {0, -32768, 0},
                              false,
                              {8191, 0, 8191},
                              "8191/32768 = 0.250",
                              "target_max: 16383, scaled-max: 8191, scaled-min: 0"},
                      // -500 * 8191 / 1000 = -4095.5: halves go away from zero.
                      Example{"QuietScaledUp24",
                              24,
                              {1000, -500, 0},
                              false,
                              {16382, 4095, 8191},
                              "8191/1000 = 8.191",
                              "target_max: 16383, scaled-max: 16382, scaled-min: 4095"},
                      Example{"Silent16",
                              16,
                              {0, 0, 0},
                              false,
                              {8191, 8191, 8191},
                              "8191/0 = inf",
                              "target_max: 16383, scaled-max: 8191, scaled-min: 8191"},
                      // The smallest word starts out at TargetPeak, so a file without
                      // negative samples reports it.
                      Example{"PositiveOnly16",
                              16,
                              {100, 50},
                              false,
                              {16382, 12287},
                              "8191/100 = 81.910",
                              "target_max: 16383, scaled-max: 16382, scaled-min: 8191"},
                      Example{"Full32At12Bits",
                              32,
                              {2147483647, -2147483648LL, 1},
                              true,
                              {4094, 0, 2047},
                              "2047/2147483648 = 0.000",
                              "target_max: 4095, scaled-max: 4094, scaled-min: 0"},
                      // 12 bits in 2 bytes stay 12 bits at either target.
                      Example{"Twelve",
                              12,
                              {2047, -2048, 1},
                              false,
                              {4093, 0, 2048},
                              "2047/2048 = 1.000",
                              "target_max: 4095, scaled-max: 4093, scaled-min: 0"},
                      // A 20-bit sample in 3 bytes has 4 zero bits below it: the peak is
                      // counted in 20-bit units.
                      Example{"Twenty",
                              20,
                              {524287, -524288, 3},
                              false,
                              {16382, 0, 8191},
                              "8191/524288 = 0.016",
                              "target_max: 16383, scaled-max: 16382, scaled-min: 0"},
                      // Products beyond 64 bits, and 2^62 - 1 whose exact quotient lies just
                      // below a half (4095.4999...) where a double sees exactly 4095.5.
                      Example{"SixtyFour",
                              64,
                              {kInt64Max, kInt64Min, k2To62, -k2To62, k2To62 - 1, -(k2To62 - 1), 3},
                              false,
                              {16382, 0, 12287, 4095, 12286, 4096, 8191},
                              "8191/9223372036854775808 = 0.000",
                              "target_max: 16383, scaled-max: 16382, scaled-min: 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Channels and depths of real files ------------------------------------------

// Each channel holds full scale up, full scale down and silence, rotated by its
// index, so every channel choice gives its own sequence of words.
class ConversionChannels : public ::testing::TestWithParam<std::tuple<int, int, bool, bool>> {};

TEST_P(ConversionChannels, SendsTheChosenChannel) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  const auto [bits, channels, useRightChan, sendAs12Bits] = GetParam();
  const int64_t top = bits == 8 ? 255 : (int64_t{1} << (bits - 1)) - 1;
  const int64_t bottom = bits == 8 ? 1 : -top;
  const int64_t silence = bits == 8 ? 128 : 0;
  const std::array<int64_t, 3> pattern{top, bottom, silence};
  std::vector<int64_t> samples;
  for (int frame = 0; frame < 3; ++frame) {
    for (int ch = 0; ch < channels; ++ch) {
      samples.push_back(pattern[static_cast<std::size_t>((frame + ch) % 3)]);
    }
  }
  Send send;
  ASSERT_TRUE(send.ImportWavFile(WavFile(samples, bits, channels), sendAs12Bits, useRightChan));

  const int chosen = channels > 1 && useRightChan ? 1 : 0;
  const uint32_t peak = sendAs12Bits ? 2047 : 8191;
  const std::array<uint32_t, 3> words =
      bits == 8 ? std::array<uint32_t, 3>{255, 1, 128} : std::array<uint32_t, 3>{2 * peak, 0, peak};
  Words expected;
  for (int frame = 0; frame < 3; ++frame) {
    expected.push_back(words[static_cast<std::size_t>((frame + chosen) % 3)]);
  }
  EXPECT_EQ(send.Next(3), expected);
  EXPECT_EQ(send.converter->Bits(), bits == 8 ? 8 : (sendAs12Bits ? 12 : 14));
  // 8-bit data pass through: no scan and nothing to report.
  EXPECT_EQ(send.converter->Normalised(), bits != 8);
  send.converter->LogScale(send.fe);
  send.converter->LogStatistics(send.fe);
  EXPECT_EQ(send.fe.lines.size(), bits == 8 ? 0u : 3u);
}

INSTANTIATE_TEST_SUITE_P(DepthsAndChannels, ConversionChannels,
                         ::testing::Combine(::testing::Values(8, 16, 24, 32),
                                            ::testing::Values(1, 2, 3), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "bit_" +
                                  std::to_string(std::get<1>(info.param)) + "ch_" +
                                  (std::get<2>(info.param) ? "right" : "left") +
                                  (std::get<3>(info.param) ? "_12" : "_14");
                         });

TEST(ConversionEightBit, BytesPassUnchanged) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  Send send;
  ASSERT_TRUE(send.ImportWavFile(WavFile({0x80, 0xFF, 0x00, 0x01, 0x7F}, 8, 1), true, true));
  EXPECT_EQ(send.Next(5), (Words{128, 255, 0, 1, 127}));
  EXPECT_EQ(send.parms.bitsPerWord, 8);
  EXPECT_TRUE(send.fe.lines.empty());
}

// --- Packets --------------------------------------------------------------------

TEST(ConversionPackets, SixtyOneFramesFillTwoPackets) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  Send send;
  ASSERT_TRUE(send.ImportWavFile(WavFile(std::vector<int64_t>(61, 1000), 16, 1), false, false));
  EXPECT_EQ(send.converter->WordCount(), 61u);
  // Packets are filled while data remain, 60 words each, as the send does.
  std::vector<std::vector<uint8_t>> packets;
  while (!send.converter->AtEnd()) {
    std::vector<uint8_t> data(kPacketDataBytes);
    uint8_t checksum = 0;
    for (std::size_t i = 0; i < kWordsPerPacket; ++i) {
      PackWord(send.converter->NextWord(), send.converter->Bits(), &data[2 * i], checksum);
    }
    EXPECT_EQ(checksum, XorChecksum(data.data(), 0, data.size()));
    packets.push_back(data);
  }
  ASSERT_EQ(packets.size(), 2u);
  for (std::size_t i = 0; i < kWordsPerPacket; ++i) {
    EXPECT_EQ(packets[0][2 * i], 0x7F) << i;  // 16382
    EXPECT_EQ(packets[0][2 * i + 1], 0x7E) << i;
  }
  std::vector<uint8_t> second(kPacketDataBytes, 0);
  second[0] = 0x7F;
  second[1] = 0x7E;
  EXPECT_EQ(packets[1], second);
  EXPECT_EQ(send.converter->NextWord(), 0u);
  // The zeros past the end are not words of the sample.
  send.converter->LogStatistics(send.fe);
  EXPECT_EQ(send.fe.lines.back(), "target_max: 16383, scaled-max: 16382, scaled-min: 8191");
}

TEST(ConversionPackets, PackWord) {
  const struct {
    int bits;
    uint32_t word;
    uint8_t first, second;
  } cases[] = {
      {14, 8191, 0x3F, 0x7F}, {14, 16383, 0x7F, 0x7F}, {14, 0, 0x00, 0x00},
      {12, 2047, 0x3F, 0x7C}, {12, 4095, 0x7F, 0x7C},  {12, 1, 0x00, 0x04},
      {8, 255, 0x7F, 0x40},   {8, 128, 0x40, 0x00},    {8, 1, 0x00, 0x40},
  };
  for (const auto& c : cases) {
    uint8_t out[2] = {0xAA, 0xAA};
    uint8_t checksum = 0x55;
    PackWord(c.word, c.bits, out, checksum);
    EXPECT_EQ(out[0], c.first) << c.bits << " " << c.word;
    EXPECT_EQ(out[1], c.second) << c.bits << " " << c.word;
    EXPECT_EQ(checksum, 0x55 ^ c.first ^ c.second) << c.bits << " " << c.word;
  }
}

// --- The scan ---------------------------------------------------------------------------

// Counts the chances to run window events; the user presses Escape at the n-th.
class EscapeFrontend : public RecordingFrontend {
 public:
  void ProcessEvents() override {
    if (++calls == escapeAt) {
      userAbort = true;
    }
  }
  int calls = 0;
  int escapeAt = 0;
  bool userAbort = false;
};

TEST(ConversionScan, LetsEventsRunAfterEveryPacketsWorthAndStopsOnEscape) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  const auto file = WavFile(std::vector<int64_t>(121, 5), 16, 1);
  SampParms parms;
  SampleSource source;
  RecordingFrontend importLog;
  ASSERT_TRUE(ImportWav(file, "TEST", 14, true, parms, source, importLog));
  for (const int escapeAt : {0, 2}) {
    EscapeFrontend fe;
    fe.escapeAt = escapeAt;
    SampleConverter converter(file, source, parms, 14);
    converter.ChooseChannel(false, fe);
    const bool completed = converter.Scan(fe, &fe.userAbort);
    if (escapeAt == 0) {
      EXPECT_TRUE(completed);
      EXPECT_EQ(fe.calls, 3) << "60 + 60 + 1 frames";
      EXPECT_EQ(fe.lines, Lines{kScanLine});
      EXPECT_EQ(converter.FilePeak(), 5u);
    } else {
      EXPECT_FALSE(completed);
      EXPECT_EQ(fe.calls, 2);
      EXPECT_EQ(fe.lines, (Lines{kScanLine, "user aborted transmit!"}));
    }
  }
}

// --- .aki files ----------------------------------------------------------------------

std::vector<uint8_t> AkiWithWords(int bits, const std::vector<int64_t>& words) {
  SampParms rec;
  rec.bitsPerWord = static_cast<uint16_t>(bits);
  rec.length = static_cast<uint32_t>(words.size());
  std::vector<uint8_t> file(kAkiHeaderLength);
  PutLE32(AkiMagic, file.data());
  SampParmsToBytes(rec, std::span(file).subspan<4, kSampParmsSize>());
  const int width = (bits + 7) / 8;
  for (const int64_t w : words) {
    for (int i = 0; i < width; ++i) {
      file.push_back(static_cast<uint8_t>(static_cast<uint64_t>(w) >> (8 * i)));
    }
  }
  return file;
}

TEST(ConversionAki, OffsetFormReducedWithRounding) {
  const struct {
    int bits;
    bool sendAs12Bits;
    std::vector<int64_t> stored;
    int sentBits;
    Words words;
  } cases[] = {
      {12, false, {-2048, 0, 2047, 1}, 12, {0, 2048, 4095, 2049}},
      // 8194 / 4 = 2048.5 rounds up; 16383 / 4 would round past the top.
      {14, true, {0, 8191, -8192, 2, 1}, 12, {2048, 4095, 0, 2049, 2048}},
      {14, false, {0, 8191, -8192, 2}, 14, {8192, 16383, 0, 8194}},
      {16, false, {32767, -32768, 1, -1, -2}, 14, {16383, 0, 8192, 8192, 8192}},
      {24, true, {8388607, -8388608, 0}, 12, {4095, 0, 2048}},
      {8, false, {-128, 0, 127}, 8, {0, 128, 255}},
      {64, false, {kInt64Max, kInt64Min, 0}, 14, {16383, 0, 8192}},
  };
  for (const auto& c : cases) {
    Send send;
    ASSERT_TRUE(send.ImportAkiFile(AkiWithWords(c.bits, c.stored), c.sendAs12Bits)) << c.bits;
    EXPECT_EQ(send.converter->Bits(), c.sentBits) << c.bits;
    EXPECT_EQ(send.Next(c.stored.size()), c.words) << c.bits << " at 12: " << c.sendAs12Bits;
    EXPECT_FALSE(send.converter->Normalised());
    EXPECT_TRUE(send.fe.lines.empty()) << "no scan for .aki files";
  }
}

TEST(ConversionAki, WordsEndAtTheRecordsLength) {
  // The record announces 60 words; a 61st and an odd byte after them are no
  // part of the sample and are not sent.
  std::vector<int64_t> stored(60, -2048);
  stored.push_back(2047);
  auto file = AkiWithWords(12, stored);
  const auto record = std::span(file).subspan<4, kSampParmsSize>();
  SampParms rec;
  SampParmsFromBytes(record, rec);
  rec.length = 60;
  SampParmsToBytes(rec, record);
  file.push_back(0x05);
  Send send;
  ASSERT_TRUE(send.ImportAkiFile(file, false));
  EXPECT_EQ(send.converter->WordCount(), 60u);
  EXPECT_EQ(send.Next(60), Words(60, 0));
  EXPECT_TRUE(send.converter->AtEnd());
  EXPECT_EQ(send.Next(60), Words(60, 0));
}

// --- Float files ------------------------------------------------------------------

using test::FloatWavBytes;
using test::WavBytes;
using test::WavForm;

std::vector<std::vector<int64_t>> Column(const std::vector<int64_t>& samples) {
  std::vector<std::vector<int64_t>> frames;
  for (const int64_t s : samples) {
    frames.push_back({s});
  }
  return frames;
}

std::vector<std::vector<double>> Column(const std::vector<double>& samples) {
  std::vector<std::vector<double>> frames;
  for (const double s : samples) {
    frames.push_back({s});
  }
  return frames;
}

// A float file holding an integer file's samples divided by 2^(bits-1), as
// editors convert them, gives exactly the integer file's words: both are
// scaled to their peak with the same rounding.
TEST(ConversionFloat, GivesTheWordsOfTheSameIntegerSamples) {
  const struct {
    int intBits;
    int floatBits;
    bool extensible;
  } cases[] = {{16, 32, false}, {16, 64, true}, {24, 32, true}, {24, 64, false}};
  for (const auto& c : cases) {
    // A ramp of odd steps through both signs, quieter than full scale so that
    // the normalisation scales it up, with values whose scaled form lies on
    // and near the halves.
    const int64_t peak = (int64_t{1} << (c.intBits - 1)) / 3;
    std::vector<int64_t> ramp;
    for (int64_t v = -peak; v <= peak; v += peak / 97) {
      ramp.push_back(v);
    }
    ramp.push_back(peak);
    std::vector<double> floats;
    for (const int64_t v : ramp) {
      floats.push_back(static_cast<double>(v) / static_cast<double>(int64_t{1} << (c.intBits - 1)));
    }
    for (const bool sendAs12Bits : {false, true}) {
      const std::string what = std::to_string(c.intBits) + " vs float " +
                               std::to_string(c.floatBits) + (sendAs12Bits ? " at 12" : " at 14");
      Send integer;
      ASSERT_TRUE(integer.ImportWavFile(WavBytes(Column(ramp), c.intBits), sendAs12Bits, false));
      Send real;
      ASSERT_TRUE(real.ImportWavFile(
          FloatWavBytes(Column(floats), c.floatBits, 44100, WavForm{c.extensible, 0}), sendAs12Bits,
          false))
          << what;
      ASSERT_TRUE(real.converter->Normalised());
      EXPECT_EQ(real.Next(ramp.size()), integer.Next(ramp.size())) << what;
      EXPECT_TRUE(real.converter->AtEnd()) << what;
    }
  }
}

TEST(ConversionFloat, OversNanAndInfinity) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    int bits;
    std::vector<double> samples;
    Words words;
    std::string scale;
  } cases[] = {
      // NaN and infinity carry no sound: they are silence, and the rest of the
      // sample is scaled as if they were not there. -0.25 scales to -4095.5,
      // which goes away from zero.
      {"nan and infinity",
       32,
       {0.5, kNan, -0.25, kInf, -kInf},
       {16382, 8191, 4095, 8191, 8191},
       "8191/0.500000 = 16382.000"},
      // Louder than full scale: the file's peak is its loudest sample, so the
      // overs keep their shape.
      {"overs", 64, {2.0, -1.0, 0.5, -2.0}, {16382, 4095, 10239, 0}, "8191/2.000000 = 4095.500"},
      // Beyond the headroom the values are held at its edge, whatever their
      // size, without overflow.
      {"huge",
       64,
       {1e300, -1e300, 1.0, -kFloatHeadroom},
       {16382, 0, 8195, 0},
       "8191/2048.000000 = 4.000"},
      {"all nan", 32, {kNan, kNan}, {8191, 8191}, "8191/0.000000 = inf"},
  };
  for (const auto& c : cases) {
    Send send;
    ASSERT_TRUE(send.ImportWavFile(FloatWavBytes(Column(c.samples), c.bits), false, false))
        << c.name;
    send.converter->LogScale(send.fe);
    EXPECT_EQ(send.Next(c.samples.size()), c.words) << c.name;
    EXPECT_EQ(send.fe.lines.back(), "\r\nscale factor (targ max/file max): " + c.scale + "\r\n")
        << c.name;
  }
}

// Files as sox writes them: 24 bits and more than two channels in the
// extensible form, float in the plain one. Each gives the words of the same
// sine written as plain 16-bit PCM, within the rounding of the narrower file.
TEST(ConversionFloat, FilesWrittenBySox) {
  if (!HaveSox()) {
    GTEST_SKIP() << "sox is not installed (./install-deps installs it)";
  }
  TempDir dir;
  const auto make = [&dir](const std::string& name, const std::string& options) {
    const auto path = dir / name;
    const std::string command =
        "sox -D -n -r 8000 " + options + " '" + path.string() + "' synth 0.02 sine 440 gain -6";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::ReadFileBytes(path);
  };
  const auto reference = make("plain16.wav", "-b 16 -t wavpcm");
  const struct {
    const char* name;
    std::string options;
    uint16_t tag;
  } cases[] = {
      {"24-bit", "-b 24", 0xFFFE},
      {"16-bit, 3 channels", "-b 16 -c 3", 0xFFFE},
      {"float 32", "-e floating-point -b 32", 3},
      {"float 64", "-e floating-point -b 64", 3},
  };
  for (const auto& c : cases) {
    const auto file = make(std::string(c.name) + ".wav", c.options);
    ASSERT_GE(file.size(), 22u) << c.name;
    EXPECT_EQ(GetLE16(&file[20]), c.tag) << c.name << ": sox wrote another form";
    Send plain;
    ASSERT_TRUE(plain.ImportWavFile(reference, false, false));
    Send send;
    ASSERT_TRUE(send.ImportWavFile(file, false, false)) << c.name;
    ASSERT_EQ(send.converter->WordCount(), plain.converter->WordCount()) << c.name;
    const std::size_t n = plain.converter->WordCount();
    const Words expected = plain.Next(n);
    const Words words = send.Next(n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(static_cast<double>(words[i]), static_cast<double>(expected[i]), 1.0)
          << c.name << " word " << i;
    }
  }
}

}  // namespace
}  // namespace s9
