// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing a long high-rate file for sending, timed against its own playing
// time. The sampler's dump header can announce at most 2,097,151 words (some
// 43.7 s at 48 kHz), and a longer sound is refused before any work; so the
// whole preparation runs on the longest sound that fits, 43.6 s of 96 kHz
// stereo: read (a 24-bit WAV in place, a FLAC file decoded through
// libsndfile), mixed or one channel chosen, converted to 48 kHz at the
// converter's very-high quality, then scanned and made into the sampler's
// words. The converter alone, the part whose cost grows fastest, then runs on
// ten minutes of 96 kHz sound. Run by hand (build/release/bench/s9preparebench);
// pass --no-flac to leave out the FLAC file, which sox makes first.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "core/formats/Import.h"
#include "core/link/Frontend.h"
#include "core/sound/Conversion.h"
#include "core/sound/PrepareSample.h"
#include "core/sound/Resample.h"
#include "support/QuietFrontend.h"

namespace {

constexpr uint32_t kRate = 96000;
constexpr uint32_t kHeldRate = 48000;
// The longest sound at 96 kHz whose 48 kHz words the dump header can announce.
constexpr uint32_t kFrames = 2 * s9::kMaxDumpHeaderValue;
constexpr double kSeconds = static_cast<double>(kFrames) / kRate;
// The converter alone: ten minutes.
constexpr double kLongSeconds = 600;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 24-bit stereo WAV of two tones, in memory.
std::vector<uint8_t> LongWav() {
  const uint32_t dataBytes = kFrames * 6;
  std::vector<uint8_t> file(44 + dataBytes);
  const auto put32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
  };
  std::copy_n("RIFF", 4, file.begin());
  put32(4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, file.begin() + 8);
  put32(16, 16);
  put32(20, 1 | 2u << 16);  // PCM, two channels
  put32(24, kRate);
  put32(28, kRate * 6);
  put32(32, 6 | 24u << 16);  // 6 bytes a frame, 24 bits
  std::copy_n("data", 4, file.begin() + 36);
  put32(40, dataBytes);
  uint8_t* out = file.data() + 44;
  for (uint32_t f = 0; f < kFrames; ++f) {
    for (const double hz : {1000.0, 1500.0}) {
      const auto v = static_cast<int32_t>(
          std::lround(0.7 * 8388607 * std::sin(2 * std::numbers::pi * hz * f / kRate)));
      *out++ = static_cast<uint8_t>(v);
      *out++ = static_cast<uint8_t>(v >> 8);
      *out++ = static_cast<uint8_t>(v >> 16);
    }
  }
  return file;
}

void Prepare(const char* label, const std::filesystem::path& name, const std::vector<uint8_t>& file,
             bool mix) {
  s9::test::QuietFrontend fe;
  const Clock::time_point start = Clock::now();
  s9::ImportedSample sample;
  if (!s9::ImportSampleFile(file, name, "BENCH", s9::kMaxTargetBits, true, sample, fe)) {
    std::printf("%s: not read\n", label);
    return;
  }
  const double read = Since(start);
  Clock::time_point step = Clock::now();
  if (!s9::PrepareSample(sample, file, {mix, true, 0}, fe)) {
    std::printf("%s: not prepared\n", label);
    return;
  }
  const double prepared = Since(step);
  step = Clock::now();
  s9::SampleConverter converter(sample.Words(file), sample.source, sample.parms,
                                s9::kMaxTargetBits);
  converter.ChooseChannel(true, fe);
  converter.Scan(fe);
  uint64_t sum = 0;
  while (!converter.AtEnd()) {
    sum += converter.NextWord();
  }
  const double words = Since(step);
  const double total = Since(start);
  std::printf(
      "%-28s read %6.2f s, %s + resample %6.2f s, scan + words %5.2f s: %6.2f s for %.0f s of "
      "sound (%.0fx faster than it plays; %u words at %u Hz, checksum %llu)\n",
      label, read, mix ? "mix   " : "choose", prepared, words, total, kSeconds, kSeconds / total,
      sample.parms.length, sample.parms.frequency, static_cast<unsigned long long>(sum));
}

}  // namespace

// Ten minutes of a tone at 96 kHz, mono as the send makes it, through the
// converter to 48 kHz.
void ConvertTenMinutes() {
  const auto frames = static_cast<std::size_t>(kRate * kLongSeconds);
  std::vector<double> mono(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    mono[f] = 0.7 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(f) / kRate);
  }
  const Clock::time_point start = Clock::now();
  const std::vector<double> converted = s9::Resample(mono, kRate, kHeldRate);
  const double took = Since(start);
  std::printf(
      "%-28s convert %6.2f s for %.0f s of sound (%.0fx faster than it plays; %zu frames at %u "
      "Hz)\n",
      "ten minutes at 96 kHz", took, kLongSeconds, kLongSeconds / took, converted.size(),
      kHeldRate);
}

int main(int argc, char** argv) {
  const bool flac = !(argc > 1 && std::string(argv[1]) == "--no-flac");
  ConvertTenMinutes();
  const std::vector<uint8_t> wav = LongWav();
  Prepare("96 kHz 24-bit stereo WAV", "bench.wav", wav, false);
  Prepare("96 kHz 24-bit stereo WAV", "bench.wav", wav, true);
  if (!flac) {
    return 0;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path wavPath = dir / "s9preparebench.wav";
  const std::filesystem::path flacPath = dir / "s9preparebench.flac";
  if (FILE* out = std::fopen(wavPath.c_str(), "wb")) {
    std::fwrite(wav.data(), 1, wav.size(), out);
    std::fclose(out);
  }
  const std::string command =
      "sox '" + wavPath.string() + "' '" + flacPath.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    std::printf("sox could not make the FLAC file: left out\n");
    std::filesystem::remove(wavPath);
    return 0;
  }
  std::vector<uint8_t> flacBytes(std::filesystem::file_size(flacPath));
  if (FILE* in = std::fopen(flacPath.c_str(), "rb")) {
    const std::size_t got = std::fread(flacBytes.data(), 1, flacBytes.size(), in);
    std::fclose(in);
    flacBytes.resize(got);
  }
  std::filesystem::remove(wavPath);
  std::filesystem::remove(flacPath);
  Prepare("96 kHz 24-bit stereo FLAC", "bench.flac", flacBytes, false);
  Prepare("96 kHz 24-bit stereo FLAC", "bench.flac", flacBytes, true);
  return 0;
}
