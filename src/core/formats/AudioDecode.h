// SPDX-License-Identifier: GPL-3.0-or-later
// Sound files other than the WAV files the own reader takes (AIFF, AIFC, FLAC,
// Ogg, CAF, W64, and WAV files in a compressed encoding such as A-law or IMA
// ADPCM), decoded through libsndfile from the file buffer in memory.
//
// The decoded frames are laid out as the data chunk of a WAV file of the same
// sound would hold them: little-endian, channels interleaved, integers of the
// file's own bits per sample in the bytes they need (8 bits unsigned with
// silence at 128, wider ones signed and left-justified), IEEE floats as the
// file stores them. So the one conversion reads both, and a 16-bit AIFF or
// FLAC gives exactly the words of the 16-bit WAV of the same sound.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/formats/Import.h"
#include "core/formats/WavFormat.h"

namespace s9 {

class Frontend;

// The largest decoded sound kept in memory: a compressed file may expand
// ten-fold, and a forged header may claim any length. Ten minutes of 96 kHz
// stereo 24-bit audio (some 330 MiB) fit with room to spare.
constexpr uint64_t kMaxDecodedBytes = 1024 * 1024 * 1024;

// A loop as the file states it, in frames: the first frame of the loop and
// its last (inclusive, as a WAV `smpl` loop gives it), and how it plays, as
// the type of a `smpl` loop record.
struct DecodedLoop {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t wavLoopType = kWavLoopForward;
};

struct DecodedAudio {
  std::vector<uint8_t> data;  // the frames, laid out as described above
  SampleSource source;        // over `data`, from offset 0
  std::string format;  // the container and encoding, e.g. "AIFF (Apple/SGI), Signed 16 bit PCM"
  // From the file's instrument chunk (AIFF INST/MARK, WAV smpl), when it has one.
  bool hasInstrument = false;
  int unityNote = 60;
  int detuneCents = 0;
  uint32_t loopCount = 0;  // the loops the file states; `loops` holds the first
  std::vector<DecodedLoop> loops;
};

// True for the file name extensions (in any case) of the sound files that are
// decoded: kDecodedSoundExtensions (.aif, .aiff, .flac, .ogg, .mp3 and more).
bool IsDecodedAudioFile(const std::filesystem::path& path);

// Decodes the whole file. False after logging why: a file libsndfile cannot
// read (its own words are logged), no channels, a rate of 0, a sound larger
// than kMaxDecodedBytes or than the 32-bit offsets of SampleSource reach, a
// read that fails part-way, a file that ends before the frames its header
// announces (a copy cut short), or the user's stop (checked between blocks,
// with the front-end given time to run, as the scan does). The lines about
// the file name it by `fileName` (without folder).
bool DecodeAudio(std::span<const uint8_t> file, DecodedAudio& out, Frontend& fe,
                 const bool* userAbort = nullptr, std::string_view fileName = {},
                 std::string* why = nullptr);

}  // namespace s9
