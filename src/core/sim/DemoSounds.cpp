// SPDX-License-Identifier: GPL-3.0-or-later
// The demo content of a virtual sampler: three synthesized 12-bit sounds, two
// programs that play them, and settings that name the first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "core/codec/S9utils.h"
#include "core/sim/VirtualSampler.h"
#include "core/sim/VirtualSamplerLayout.h"

namespace s9 {

namespace {

using vsampler::kSettingsChecksumOffset;

// Scales a waveform of -1..1 to 12-bit words with a little headroom.
template <class Wave>
std::vector<int16_t> Synthesize(std::size_t n, Wave wave) {
  constexpr double kFullScale = 2047.0 * 0.9;
  std::vector<int16_t> words(n);
  for (std::size_t i = 0; i < n; ++i) {
    words[i] = static_cast<int16_t>(std::lround(std::clamp(wave(i), -1.0, 1.0) * kFullScale));
  }
  return words;
}

SampParms DemoParms(const char* name, uint16_t frequency, uint16_t pitch, char mode,
                    uint32_t length, uint32_t loopLength) {
  SampParms p;
  CopyName(name, p.name);
  p.frequency = frequency;
  p.pitch = pitch;
  p.loopingMode = mode;
  p.start = 0;
  p.end = length - 1;
  p.loopLength = loopLength;
  return p;
}

// A kick drum: a sine falling from 150 Hz to 45 Hz under a fast decay.
VirtualSampler::Sample DemoKick() {
  constexpr uint16_t kRate = 22050;
  constexpr std::size_t kLength = 4410;
  double phase = 0;
  auto words = Synthesize(kLength, [&](std::size_t i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = 45.0 + 105.0 * std::exp(-t * 30.0);
    phase += 2 * std::numbers::pi * f / kRate;
    return std::exp(-t * 12.0) * std::sin(phase);
  });
  SampParms p = DemoParms("KICK", kRate, 60 * 16, kLoopOneShot, kLength, 0);
  p.reservedDB_61 = 0x01;
  p.undefinedDD_103 = 0x00000100;
  return {p, std::move(words)};
}

// A band-limited sawtooth at 250 Hz (128 words a cycle at 32 kHz), looped over
// its last 25 cycles so the loop joins without a click.
VirtualSampler::Sample DemoSawLoop() {
  constexpr uint16_t kRate = 32000;
  constexpr std::size_t kLength = 8000;
  constexpr std::size_t kCycle = 128;
  auto words = Synthesize(kLength, [](std::size_t i) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i % kCycle) / kCycle;
    double s = 0;
    for (int h = 1; h <= 8; ++h) {
      s += std::sin(h * x) / h;
    }
    return s * 0.55;
  });
  // 250 Hz lies 3/16 of a semitone above key 59.
  SampParms p = DemoParms("SAW LOOP", kRate, 59 * 16 + 3, kLoopLooping, kLength, 25 * kCycle);
  p.undefinedDD_27 = 0x00012345;
  p.reservedDW_87 = 0x0101;
  return {p, std::move(words)};
}

// Two slightly detuned sines around 220 Hz, played back and forth over its end.
VirtualSampler::Sample DemoPad() {
  constexpr uint16_t kRate = 22050;
  constexpr std::size_t kLength = 6000;
  auto words = Synthesize(kLength, [](std::size_t i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t * 20.0);
    return attack * 0.5 *
           (std::sin(2 * std::numbers::pi * 220.0 * t) +
            std::sin(2 * std::numbers::pi * 221.5 * t));
  });
  SampParms p = DemoParms("PAD ALT", kRate, 57 * 16, kLoopAlternating, kLength, 2000);
  p.loudnessOffset = -3;
  p.flags = kFlagVelocityCrossfade;
  p.undefinedDW_35 = 7;
  p.undefinedDD_119 = 0x80000000;
  return {p, std::move(words)};
}

Keygroup DemoKeygroup(uint8_t lower, uint8_t upper, const char* sample) {
  Keygroup kg;
  KeygroupLoadDefaults(kg);
  kg.lowerKey = lower;
  kg.upperKey = upper;
  CopyName(sample, kg.softName);
  CopyName(sample, kg.loudName);
  return kg;
}

}  // namespace

VirtualSampler VirtualSampler::WithDemoContent() {
  VirtualSampler s;
  for (Sample sample : {DemoKick(), DemoSawLoop(), DemoPad()}) {
    s.AddSample(sample.parms, std::move(sample.words));
  }

  ProgramHeader kit;
  HeaderLoadDefaults(kit, 2);
  CopyName("DEMO KIT", kit.name);
  s.SetProgram(0, kit, {DemoKeygroup(24, 59, "KICK"), DemoKeygroup(60, 127, "SAW LOOP")});

  ProgramHeader pad;
  HeaderLoadDefaults(pad, 1);
  CopyName("PAD", pad.name);
  Keygroup padKg = DemoKeygroup(24, 127, "PAD ALT");
  padKg.attack = 40;
  padKg.release = 60;
  s.SetProgram(1, pad, {padKg});

  OverallSettings settings;
  LoadDefaults(settings, kInitialBaud);
  CopyName("DEMO KIT", settings.programName);
  s.SetSettings(settings);
  // A real machine has values in the bytes the computer does not interpret;
  // the demo holds some too, so that their way back unchanged can be seen.
  constexpr std::size_t kUninterpreted[] = {27, 29, 41, 59, 67, 83};
  for (std::size_t i = 0; i < std::size(kUninterpreted); ++i) {
    s.settings_[kUninterpreted[i]] = static_cast<uint8_t>(0x11 * (i + 1));
  }
  SetXorChecksum(kChecksumStart, kSettingsChecksumOffset, s.settings_.data());
  return s;
}

}  // namespace s9
