// Plain PCM WAV files for the send tests: integer samples, any width, any
// channel count, nothing but the fmt and data chunks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/codec/LittleEndian.h"

namespace s9::test {

// frames[i][c] is channel c of frame i, a signed value of `bits` bits (8-bit
// samples are unsigned in a WAV file and are given as 0..255).
inline std::vector<uint8_t> WavBytes(const std::vector<std::vector<int64_t>>& frames, int bits,
                                     uint32_t rate = 44100) {
  const uint16_t channels = frames.empty() ? 1 : static_cast<uint16_t>(frames[0].size());
  const uint16_t bytesPerSample = static_cast<uint16_t>((bits + 7) / 8);
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bytesPerSample);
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
  std::vector<uint8_t> out(44);
  const auto id = [&out](std::size_t at, const char* text) {
    for (int i = 0; i < 4; ++i) {
      out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(text[i]);
    }
  };
  id(0, "RIFF");
  PutLE32(static_cast<uint32_t>(36 + data.size() + data.size() % 2), &out[4]);
  id(8, "WAVE");
  id(12, "fmt ");
  PutLE32(16, &out[16]);
  PutLE16(1, &out[20]);
  PutLE16(channels, &out[22]);
  PutLE32(rate, &out[24]);
  PutLE32(rate * blockAlign, &out[28]);
  PutLE16(blockAlign, &out[32]);
  PutLE16(static_cast<uint16_t>(bits), &out[34]);
  id(36, "data");
  PutLE32(static_cast<uint32_t>(data.size()), &out[40]);
  out.resize(44 + data.size() + data.size() % 2);  // with a pad byte after odd data
  std::copy(data.begin(), data.end(), out.begin() + 44);
  return out;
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
