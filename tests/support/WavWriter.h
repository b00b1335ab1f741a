// SPDX-License-Identifier: GPL-3.0-or-later
// WAV files for the send tests, built in memory: integer PCM of any width and
// channel count, IEEE float of 32 or 64 bits, each in the plain form (a 16-byte
// fmt chunk) or the extensible one (40 bytes, the format in a sub-format GUID),
// with nothing but the fmt and data chunks.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "core/codec/LittleEndian.h"

namespace s9::test {

constexpr uint16_t kWavTagPcm = 1;
constexpr uint16_t kWavTagFloat = 3;
constexpr uint16_t kWavTagExtensible = 0xFFFE;

// How the fmt chunk describes the samples. The extensible form carries
// `subFormat` in its GUID; 0 stands for the tag of the samples (PCM or float).
struct WavForm {
  bool extensible = false;
  uint16_t subFormat = 0;
};

// A RIFF/WAVE file of a fmt chunk describing `bits` per sample and the data.
inline std::vector<uint8_t> WavFromData(const std::vector<uint8_t>& data, uint16_t tag,
                                        uint16_t channels, int bits, uint32_t rate,
                                        WavForm form = {}) {
  const uint16_t bytesPerSample = static_cast<uint16_t>((bits + 7) / 8);
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bytesPerSample);
  const std::size_t fmtBytes = form.extensible ? 40 : 16;
  const std::size_t head = 12 + 8 + fmtBytes + 8;
  std::vector<uint8_t> out(head);
  const auto id = [&out](std::size_t at, const char* text) {
    std::copy_n(text, 4, out.begin() + static_cast<std::ptrdiff_t>(at));
  };
  id(0, "RIFF");
  PutLE32(static_cast<uint32_t>(head - 8 + data.size() + data.size() % 2), &out[4]);
  id(8, "WAVE");
  id(12, "fmt ");
  PutLE32(static_cast<uint32_t>(fmtBytes), &out[16]);
  PutLE16(form.extensible ? kWavTagExtensible : tag, &out[20]);
  PutLE16(channels, &out[22]);
  PutLE32(rate, &out[24]);
  PutLE32(rate * blockAlign, &out[28]);
  PutLE16(blockAlign, &out[32]);
  PutLE16(static_cast<uint16_t>(bits), &out[34]);
  if (form.extensible) {
    PutLE16(22, &out[36]);                                           // size of the extension
    PutLE16(static_cast<uint16_t>(bits), &out[38]);                  // valid bits
    PutLE32(channels == 1 ? 0x4u : (1u << channels) - 1, &out[40]);  // channel mask
    PutLE16(form.subFormat != 0 ? form.subFormat : tag, &out[44]);
    static constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::copy_n(kGuidTail, 14, out.begin() + 46);
  }
  id(head - 8, "data");
  PutLE32(static_cast<uint32_t>(data.size()), &out[head - 4]);
  out.resize(head + data.size() + data.size() % 2);  // with a pad byte after odd data
  std::copy(data.begin(), data.end(), out.begin() + static_cast<std::ptrdiff_t>(head));
  return out;
}

// frames[i][c] is channel c of frame i, a signed value of `bits` bits (8-bit
// samples are unsigned in a WAV file and are given as 0..255).
inline std::vector<uint8_t> WavBytes(const std::vector<std::vector<int64_t>>& frames, int bits,
                                     uint32_t rate = 44100, WavForm form = {}) {
  const uint16_t channels = frames.empty() ? 1 : static_cast<uint16_t>(frames[0].size());
  const int bytesPerSample = (bits + 7) / 8;
  std::vector<uint8_t> data;
  for (const auto& frame : frames) {
    for (const int64_t v : frame) {
      // Left-justified in its bytes, as WAV stores narrow samples.
      const uint64_t stored = static_cast<uint64_t>(v) << (8 * bytesPerSample - bits);
      for (int i = 0; i < bytesPerSample; ++i) {
        data.push_back(static_cast<uint8_t>(stored >> (8 * i)));
      }
    }
  }
  return WavFromData(data, kWavTagPcm, channels, bits, rate, form);
}

// The same for float samples of 32 or 64 bits, full scale at +-1.0.
inline std::vector<uint8_t> FloatWavBytes(const std::vector<std::vector<double>>& frames, int bits,
                                          uint32_t rate = 44100, WavForm form = {}) {
  const uint16_t channels = frames.empty() ? 1 : static_cast<uint16_t>(frames[0].size());
  std::vector<uint8_t> data;
  for (const auto& frame : frames) {
    for (const double v : frame) {
      const uint64_t stored =
          bits == 32 ? std::bit_cast<uint32_t>(static_cast<float>(v)) : std::bit_cast<uint64_t>(v);
      for (int i = 0; i < bits / 8; ++i) {
        data.push_back(static_cast<uint8_t>(stored >> (8 * i)));
      }
    }
  }
  return WavFromData(data, kWavTagFloat, channels, bits, rate, form);
}

// A mono file of `n` frames: a ramp that reaches +peak and -peak.
inline std::vector<uint8_t> MonoRamp(std::size_t n, int bits, int64_t peak, uint32_t rate = 44100) {
  std::vector<std::vector<int64_t>> frames(n);
  for (std::size_t i = 0; i < n; ++i) {
    const int64_t v = static_cast<int64_t>(i % 200) - 100;
    frames[i] = {i == 0 ? peak : i == 1 ? -peak : v};
  }
  return WavBytes(frames, bits, rate);
}

}  // namespace s9::test
