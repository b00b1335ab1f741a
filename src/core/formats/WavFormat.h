// SPDX-License-Identifier: GPL-3.0-or-later
// What the WAV reader (Import) and the WAV writer (WavExport) both know of the
// format: chunk ids, format tags, the layouts of the chunks they share, and
// this system's own S900/S950 block at the end of the sampler chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace s9 {

// Chunk ids, four characters each.
inline constexpr char kWavRiffId[5] = "RIFF";
inline constexpr char kWavWaveId[5] = "WAVE";
inline constexpr char kWavFmtId[5] = "fmt ";
inline constexpr char kWavDataId[5] = "data";
inline constexpr char kWavCueId[5] = "cue ";
inline constexpr char kWavSamplerId[5] = "smpl";

// "RIFF", the RIFF length and "WAVE" come before the first chunk; every chunk
// starts with its id and its length.
constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kChunkHeaderBytes = 8;

// `fmt ` format tags. sox and most editors write 24-bit and multichannel files
// in the extensible form, whose sub-format names one of the plain tags.
constexpr uint16_t kWavFormatPcm = 1;
constexpr uint16_t kWavFormatFloat = 3;
constexpr uint16_t kWavFormatExtensible = 0xFFFE;
// The plain form's fields fill the first 16 bytes of `fmt `.
constexpr std::size_t kFmtBodyBytes = 16;

// `cue `: the number of points, then 24 bytes per point with the sample offset
// 20 bytes into it.
constexpr std::size_t kCuePointBytes = 24;
constexpr std::size_t kCueSampleOffset = 20;

// `smpl`: 36 bytes of fixed fields, then the loop records, then the sampler's
// own data, where this system keeps its S900/S950 block.
constexpr std::size_t kSmplFixedBytes = 36;
constexpr std::size_t kSampleLoopLength = 24;
// The loop record's type field: kWavLoopForward, kWavLoopAlternating
// (SampParms.h, beside the loop modes that name them).
// Loops shorter than this are not worth a loop record.
constexpr uint32_t kMinimumWavLoopLength = 5;

// The S900/S950 block: the .aki magic, the flags byte, the loudness offset
// byte, then zeros. The file for other programs (16-bit words of a 12-bit
// sample) has the short block: those bytes, the sampler's own width (so that
// sending the file back sends the sampler's own words) and one zero. Its 24
// bytes would be read by libsndfile as a second loop record, whatever the
// sampler chunk's sizes say; 8 bytes are too few for one. The width byte is 0
// in the full block: the file's bits per sample are the sampler's.
constexpr std::size_t kS9BlockLength = 24;
constexpr std::size_t kS9ShortBlockLength = 8;
constexpr std::size_t kS9BlockFlags = 4;
constexpr std::size_t kS9BlockLoudness = 5;
constexpr std::size_t kS9BlockWordBits = 6;

}  // namespace s9
