// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to an imported sound before it is scanned and reduced to the
// sampler's words, when it cannot go as it lies in the file:
//
// - A rate the sampler cannot hold (above 49,999 Hz) is converted down, to
//   48,000 Hz, or to 44,100 Hz for the 44.1 kHz family (88.2, 176.4 kHz...).
//   Announcing such a file at 49,999 Hz with its samples unchanged would make
//   the sampler play it almost an octave low.
// - The user may ask for any rate the sampler holds: half the rate is half the
//   sampler's memory and half the transfer time, and the pitch stays, since
//   the header carries the new period.
// - The channels of a multi-channel file may be mixed: their average.
//
// The result is one channel of doubles at full scale +-1.0, which the usual
// scan normalises. Integer samples of up to 52 bits, and the average of two,
// are exact there, so a mix or a conversion starts from the file's very values.
// A .aki file holds the sampler's own words and is never changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/formats/Import.h"

namespace s9 {

class Frontend;

// What the user can do about a sample too large for the sampler: make it
// smaller, by a lower rate or a shorter sound.
inline constexpr std::string_view kSmallerSampleHint =
    "A lower send rate (put --rate HZ, or \"Send at sample rate\" in the window) or a shorter "
    "file would fit";

// What the user asked of the sending.
struct SendShape {
  bool mixChannels = false;  // the average of all channels
  bool useRightChan = true;  // else the first channel (when not mixed)
  int64_t sendRate = 0;      // 0: the file's own rate, when the sampler holds it
};

// The rate the sampler can hold that is nearest the file's: its own up to
// kMaxSampleRate, else 48,000 Hz, or 44,100 Hz when the file's rate is a
// multiple of 11,025 Hz.
uint32_t HeldRate(uint32_t fileRate);

// Empty when the sampler can be sent samples at `rate` Hz; otherwise why not,
// as a sentence without full stop, e.g. "the sampler takes 477 to 49999 Hz".
std::string SendRateProblem(int64_t rate);

// Mixes the channels and converts the rate where the sound or `shape` calls
// for it, replacing the sample's words by ImportedSample::prepared and
// adjusting its rate, period, length, start, end and loop. The loop points are
// scaled with the rate, rounded to the nearest word, and kept inside the
// sample. Logs what it did ("resampled from 96000 Hz to 48000 Hz"). False after
// logging why: a send rate out of range, a sample of more words than the dump
// header can announce (kMaxDumpHeaderValue; told before any conversion, at the
// rate it would go at), a sound of no frames at the new rate, a failure of the
// converter, or the user's stop; `why`, when given, holds the line that
// said why (nothing for a stop).
bool PrepareSample(ImportedSample& sample, std::span<const uint8_t> fileBuffer,
                   const SendShape& shape, Frontend& fe, const bool* userAbort = nullptr,
                   std::string* why = nullptr);

}  // namespace s9
