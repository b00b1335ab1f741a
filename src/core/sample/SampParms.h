// SPDX-License-Identifier: GPL-3.0-or-later
// The sampler's description of one sample: the 129-byte sample header message
// and `SampParms`, the 72-byte record that holds a decoded header plus the two
// values only a sample dump supplies (bits per word, sample period).
//
// The record's byte layout is also the header of a .aki file, so it is fixed:
// SampParmsToBytes / SampParmsFromBytes write and read exactly those 72 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/codec/NoteNames.h"
#include "core/codec/S9utils.h"
#include "core/link/Protocol.h"
#include "core/sample/DumpHeader.h"

namespace s9 {

class Frontend;

constexpr std::size_t kSampParmsSize = 72;

// `loopingMode` characters.
constexpr char kLoopOneShot = 'O';
constexpr char kLoopLooping = 'L';
constexpr char kLoopAlternating = 'A';

// What the sampler does once a sample has played up to its end point.
enum class LoopPlay {
  kOnce,          // stops
  kForward,       // jumps back to the loop point, over and over
  kBackAndForth,  // turns at the end and at the loop point, over and over
};

// One replay mode the sampler knows: its `loopingMode` byte, its name on the
// editor's radio button, the word `s9link-cli sample-params --mode` takes,
// the word the record's printout shows, how it plays, and how a sample dump
// header and a WAV file write it. Every place that shows, reads, plays or
// writes a replay mode goes through this table, in this order.
struct LoopMode {
  char byte;
  std::string_view label;
  std::string_view cliWord;
  std::string_view text;
  LoopPlay play;
  // The dump header's loop type byte. The header has no type for "no loop":
  // a one-shot sample goes as a forward one, and its loop length tells them
  // apart on the way back.
  uint8_t dumpLoopType;
  // The type of the loop record of a WAV file's `smpl` chunk (the file of a
  // mode that plays once has no loop record).
  uint32_t wavLoopType;
};

// The type field of a WAV file's `smpl` loop record.
constexpr uint32_t kWavLoopForward = 0;
constexpr uint32_t kWavLoopAlternating = 1;

inline constexpr LoopMode kLoopModes[] = {
    {kLoopOneShot, "One Shot", "one-shot", "one-shot", LoopPlay::kOnce,
     dumpheader::kLoopTypeForward, kWavLoopForward},
    {kLoopLooping, "Looping", "looping", "looping", LoopPlay::kForward,
     dumpheader::kLoopTypeForward, kWavLoopForward},
    {kLoopAlternating, "Alternating", "alternating", "alternating", LoopPlay::kBackAndForth,
     dumpheader::kLoopTypeAlternating, kWavLoopAlternating},
};

// The row of a `loopingMode` byte; nullptr for a byte that is no mode the
// sampler knows (a record may hold anything there).
const LoopMode* FindLoopMode(char byte);
// Whether the mode plays the loop (anything but once); false for a byte that
// is no mode.
bool PlaysLoop(char byte);
// The row a dump header and a WAV file write for a `loopingMode` byte: its
// own, and for a byte that is no mode the plain forward loop's (kLoopLooping),
// since neither has a way to say "unknown". Unlike PlaysLoop, such a record
// is thus written as one that loops.
const LoopMode& WrittenLoopMode(char byte);
// The mode of a sample whose dump header gives the loop type `type`: the mode
// that loops that way, the plain forward loop for a type no mode writes, and
// one-shot for a type that one-shot shares when the header has no loop.
char LoopModeOfDumpLoopType(uint8_t type, bool hasLoop);
// The mode of a loop that a WAV `smpl` loop record of type `type` states: the
// mode that loops that way, the plain forward loop for any other type.
char LoopModeOfWavLoopType(uint32_t type);

// `pitch` counts sixteenths of a semitone up from key 0. The sampler's keys
// are 0..127, so the highest pitch is key 127 and fifteen sixteenths.
constexpr int kPitchStepsPerKey = 16;
constexpr uint16_t kHighestPitch = kHighestKey * kPitchStepsPerKey + kPitchStepsPerKey - 1;

// `flags` bits.
constexpr uint8_t kFlagVelocityCrossfade = 0x01;
constexpr uint8_t kFlagReverse = 0x02;

// Fields in record order. The undefined and reserved fields have no known
// meaning; they are carried from message to record to file and back unchanged
// (their names give their offsets in the header message).
struct SampParms {
  uint32_t start = 0;       // start point, in words
  uint32_t end = 0;         // end point, in words
  uint32_t loopLength = 0;  // the loop runs from end - loopLength to end
  uint16_t frequency = 0;   // sample rate in Hz
  uint16_t reservedDW_87 = 0;
  uint16_t pitch = 0;  // 1/16 semitone: MIDI key * 16 + fine
  uint16_t undefinedDW_35 = 0;
  uint32_t length = 0;  // number of sample words
  uint32_t period = 0;  // sample period in ns, from the dump header
  uint32_t undefinedDD_95 = 0;
  uint16_t bitsPerWord = 0;  // from the dump header
  NameArea name{};           // NUL-terminated; bytes after the NUL are kept
  uint32_t undefinedDD_27 = 0;
  uint32_t undefinedDD_103 = 0;
  uint32_t undefinedDD_111 = 0;
  uint32_t undefinedDD_119 = 0;
  int32_t loudnessOffset = 0;  // -50..+50
  uint8_t reservedDB_61 = 0;
  uint8_t flags = 0;  // kFlagVelocityCrossfade, kFlagReverse
  char loopingMode = 0;

  bool operator==(const SampParms&) const = default;
};

using SampleHeaderMessage = std::span<uint8_t, kSampleHeaderLength>;
using ConstSampleHeaderMessage = std::span<const uint8_t, kSampleHeaderLength>;

// Decodes message bytes 7..126 into the record. Leaves `period` and
// `bitsPerWord` alone. Checks nothing: length and checksum are the receiver's.
void SampParmsFromArray(ConstSampleHeaderMessage msg, SampParms& rec);

// Builds a complete header message (function 0x0A) for the sample number. A
// `loopLength` beyond `end` cannot be played, so it is clamped to `end` first;
// the clamped value is both sent and kept in the record.
void SampParmsToArray(SampParms& rec, int sampleNumber, SampleHeaderMessage msg);

// Takes `bitsPerWord` (byte 5) and `period` (bytes 6..8, a 21-bit group) from a
// sample dump header. Touches nothing else.
void DumpHeaderToSampParms(std::span<const uint8_t, kDumpHeaderLength> dumpHeader, SampParms& rec);

// The record in its 72-byte little-endian file form, and back.
void SampParmsToBytes(const SampParms& rec, std::span<uint8_t, kSampParmsSize> out);
void SampParmsFromBytes(std::span<const uint8_t, kSampParmsSize> in, SampParms& rec);

// Lists the record in the log: the short form ends with the bits per word; the
// extended form, for when no dump header is at hand, adds the undefined and
// reserved fields.
void PrintSampParms(const SampParms& rec, bool extended, Frontend& frontend);

// The line that says why LoadSampParmsToTempArray failed with `code`; empty
// for a code the line has told of itself (a stop, a garbled reply).
std::string_view SampParmsErrorText(int code);
// The log line for a failed sample header request; other codes log nothing.
void ReportSampParmsError(int code, Frontend& frontend);

}  // namespace s9
