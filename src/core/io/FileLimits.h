// SPDX-License-Identifier: GPL-3.0-or-later
// The largest file of each kind that is read whole into memory
// (ReadRegularFile). Each limit lies above anything a true file of its kind
// can hold, so no real file is refused; what it stops is a mistaken choice or
// a hostile one, such as a link to /dev/zero or a film picked in place of a
// sample, before it can fill the memory. Where a format fixes its largest
// size, its header checks the figure here against its own layout.
#pragma once

#include <cstdint>

#include "core/link/Protocol.h"

namespace s9 {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;

// A .prg file of the most programs the sampler holds (100), each as long as a
// program can be (32 keygroups, 4,565 bytes), with their length fields, the
// header and the trailer: 456,912 bytes.
constexpr uint64_t kMaxPrgFileBytes = 8 + 100 * (4 + 4565) + 4;

// An overall settings file holds the one 89-byte settings message.
constexpr uint64_t kMaxSettingsFileBytes = kOverallSettingsLength;

// A backup manifest has a line for each of at most 100 samples and 100
// programs, each well under 100 bytes: some 20 KiB at most.
constexpr uint64_t kMaxManifestBytes = 256 * kKiB;

// A program as CSV text: 32 keygroups of a few dozen short cells, a few
// kilobytes; room to spare for comments and long lines written by hand.
constexpr uint64_t kMaxProgramCsvBytes = 1 * kMiB;

// Sample files. The sampler's memory holds well under two million words (a
// sample's length travels in 21 bits of the dump header), so a .aki file of
// 16-bit words is at most some 4 MiB; a WAV file may carry several channels
// of wider samples, and chunks of its own, of which one channel is sent.
constexpr uint64_t kMaxAkiFileBytes = 64 * kMiB;
constexpr uint64_t kMaxWavFileBytes = 256 * kMiB;

}  // namespace s9
