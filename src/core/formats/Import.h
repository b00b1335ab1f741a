// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a .wav or .aki file for sending it to the sampler.
//
// The whole file is read into one buffer; the readers validate it, fill a
// SampParms record with every value that will go to the sampler, and a
// SampleSource that says where the sample words lie in that buffer and how they
// are stored. Nothing is copied or converted here: the conversion reads the
// words where they lie, one at a time, while the packets are filled.
//
// Every finding is written to the log, one line each, so that the user can see
// why a file was refused; only a wrong extension gets a message box.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/AkiFile.h"
#include "core/formats/SoundFiles.h"
#include "core/sample/SampParms.h"

namespace s9 {

class Frontend;

enum class SampleKind { kWav, kAki };
// How a WAV file stores each sample: signed integers (unsigned at 8 bits), or
// IEEE floating point of 32 or 64 bits with full scale at +-1.0.
enum class SampleFormat { kInteger, kFloat };

// Where the sample words lie in the file buffer and how they are stored.
struct SampleSource {
  SampleKind kind = SampleKind::kWav;
  uint32_t dataOffset = 0;    // first sample byte: the body of `data`, or 76 in a .aki file
  uint32_t dataEnd = 0;       // just past the last sample byte (.aki: of the record's length)
  uint32_t frameCount = 0;    // WAV: the `data` length / bytesPerFrame
  int16_t channels = 0;       // WAV: NumChannels
  int16_t bytesPerFrame = 0;  // WAV: BlockAlign
  // WAV: BitsPerSample; .aki: the bits per word stored in the file, before any
  // reduction to what the sampler is sent.
  int16_t bitsPerSample = 0;
  int32_t bytesPerSample = 0;  // bitsPerSample / 8 rounded up: the width of one stored sample
  SampleFormat format = SampleFormat::kInteger;  // WAV; .aki words are always integers
  uint32_t sampleRate = 0;  // the file's own rate (frames per second); 0 for .aki
};

// The sampler takes up to 14 bits per word; the user may ask for 12.
constexpr int kMaxTargetBits = 14;
constexpr int kReducedTargetBits = 12;
int TargetBits(bool sendAs12Bits);

// How a reader refuses a file: it logs the line that says why, keeps it in
// `why` when one is given (the readers below take one, for the caller's
// report) and returns false.
bool RefuseFile(Frontend& fe, std::string* why, const std::string& line);

// The sampler plays rates up to this (its rate field has 16 bits); a faster
// file is resampled before it is sent.
constexpr uint32_t kMaxSampleRate = 49999;
constexpr uint32_t kNanosecondsPerSecond = 1'000'000'000;
// The dump header carries the period and the length in 21-bit groups. A
// longer period would arrive wrapped round (1 Hz as 1,755,648 ns); the lowest
// rate whose period fits is 477 Hz.
constexpr uint32_t kMaxDumpHeaderValue = (1u << 21) - 1;
constexpr uint32_t kMinSampleRate = kNanosecondsPerSecond / (kMaxDumpHeaderValue + 1) + 1;

// The buffer addresses the sample words with 32-bit offsets, so longer files
// are refused like files whose buffer cannot be allocated.
constexpr uint64_t kMaxSampleFileBytes = 0xFFFFFFFFu;

// Raised by ImportWav when the file describes frames of no bytes, which no
// reading can step through. PutSample reports it as a file it is unable to
// process, as it does any other error raised while it handles the file.
class ImportFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the whole file into `buffer` (its size is then the number of bytes
// read), or returns false after logging why. Only a regular file is read (a
// pipe or a device never is), and only up to the largest file of its kind
// (FileLimits.h).
bool ReadSampleFile(const std::filesystem::path& path, std::vector<uint8_t>& buffer, Frontend& fe,
                    std::string* why = nullptr);
// The same for a file whose kind the caller has worked out (FileKindOf).
bool ReadSampleFile(const std::filesystem::path& path, FileKind kind, std::vector<uint8_t>& buffer,
                    Frontend& fe, std::string* why = nullptr);

// True for a file name ending in .wav or .aki in any case, or in the extension
// of a sound file that libsndfile decodes (IsDecodedAudioFile); otherwise
// shows the message box that says so and returns false.
bool CheckSampleFileExtension(const std::filesystem::path& path, Frontend& fe,
                              std::string* why = nullptr);
bool CheckSampleFileExtension(const std::filesystem::path& path, FileKind kind, Frontend& fe,
                              std::string* why = nullptr);
// kAki for a file name ending in .aki in any case, kWav for anything else.
SampleKind SampleKindOfFile(const std::filesystem::path& path);

// The sampler's name for a file: ten characters, blank-padded, that pass
// IsValidName. `fileName` is the name without folder, in UTF-8 (bytes that are
// not UTF-8 count as one character each). Every character outside 0x20..0x7E
// becomes '_', and a name of nothing but blanks becomes "_".
std::string SampleNameFromFileName(std::string_view fileName);
// The same, and when the file name had to be changed to make the name, logs
// the name used and why.
std::string SampleNameFromFileName(std::string_view fileName, Frontend& fe);

// Results of FindChunk besides 0.
constexpr int kChunkNotFound = -2;
constexpr int kChunkWalkFault = -3;
// Walks the chunks of a RIFF file from offset 12 for the first one with the
// identifier. 0 with the chunk's stated length (not checked against the
// buffer) and the offset of its body; kChunkNotFound when no chunk with that
// identifier has its 8-byte header end before the end of the buffer. Offsets
// are 64-bit, so the walk always advances and ends at the end of the buffer
// whatever the lengths say: it cannot fault, and kChunkWalkFault is never
// returned.
int FindChunk(std::span<const uint8_t> buffer, const char (&id)[5], uint32_t& length,
              uint64_t& bodyOffset);

// What a file's first bytes show it to be, for the line that says why it was
// not read: text (a web page saved under a sound file's name, say), or a file
// of a kind this system reads under another extension.
struct FileContent {
  bool text = false;
  std::string excerpt;    // text: its first line, printable and cut short
  std::string kind;       // a file of a known kind: "an AIFF file", ...
  std::string extension;  // and the extension it is read by, e.g. ".aif"
};
FileContent RecogniseFileContent(std::span<const uint8_t> bytes);

// A file's name as the lines about it show it: in double quotes, or "the
// file" when no name is given.
std::string FileNameForLog(std::string_view fileName);

// Reads a WAV file of integer PCM or IEEE float samples, in the plain or the
// extensible form: true with `parms` and `source` filled, or false after
// logging why. A refusal logs the reader's own short line, then one that
// names the file (`fileName`, without folder), says what is wrong with it and
// what to try. `sampleName` is the name from SampleNameFromFileName; a name
// that breaks the sampler's rule is repaired (and logged) all the same. With
// `autoRename` the loop spans the whole sample unless the file gives one.
// A file without frames ("no audio frames") and a rate below 477 Hz, whose
// period the dump header cannot carry, are refused. Throws ImportFault for a
// BlockAlign of 0.
// `otherEncoding`, when given, is set when the file was refused only for the
// encoding of its samples (A-law, mu-law, ADPCM, an unknown sub-format), which
// DecodeAudio may still read.
bool ImportWav(std::span<const uint8_t> buffer, std::string_view sampleName, int targetBits,
               bool autoRename, SampParms& parms, SampleSource& source, Frontend& fe,
               bool* otherEncoding = nullptr, std::string_view fileName = {},
               std::string* why = nullptr);

struct DecodedAudio;

// The record of a decoded sound file, by the rules of a WAV file: the same log
// lines and checks, and the pitch and first loop from the file's instrument
// chunk when it has one (an AIFF INST chunk and its MARK points).
bool ImportDecoded(const DecodedAudio& decoded, std::string_view sampleName, int targetBits,
                   bool autoRename, SampParms& parms, Frontend& fe, std::string* why = nullptr);

// What a file gives to send: its record, and where its words lie: in the
// file buffer (WAV, .aki), in `decoded` (every file libsndfile decodes), or,
// once mixed or resampled (PrepareSample), in `prepared`.
struct ImportedSample {
  SampParms parms;
  SampleSource source;
  std::vector<uint8_t> decoded;
  std::vector<double> prepared;  // one channel at full scale +-1.0

  std::span<const uint8_t> Words(std::span<const uint8_t> fileBuffer) const {
    if (!prepared.empty()) {
      return {reinterpret_cast<const uint8_t*>(prepared.data()), prepared.size() * sizeof(double)};
    }
    return decoded.empty() ? fileBuffer : std::span<const uint8_t>(decoded);
  }
};

// Reads any sample file by its extension: a .aki file with ImportAki, the
// sound files of IsDecodedAudioFile through libsndfile, and every other file
// as WAV with ImportWav, falling back to libsndfile (and saying so) for a WAV
// file refused only for the encoding of its samples. False after logging
// why. Throws ImportFault as ImportWav does.
bool ImportSampleFile(std::span<const uint8_t> buffer, const std::filesystem::path& path,
                      std::string_view sampleName, int targetBits, bool autoRename,
                      ImportedSample& sample, Frontend& fe, const bool* userAbort = nullptr,
                      std::string* why = nullptr);
// The same for a file whose kind the caller has worked out (FileKindOf).
bool ImportSampleFile(std::span<const uint8_t> buffer, const std::filesystem::path& path,
                      FileKind kind, std::string_view sampleName, int targetBits, bool autoRename,
                      ImportedSample& sample, Frontend& fe, const bool* userAbort = nullptr,
                      std::string* why = nullptr);

// Reads a .aki file: true with `parms` (the stored record, name trimmed and
// repaired like a WAV's, bits per word capped at `targetBits`) and `source`
// filled, or false after logging why. Any record that announces one word or
// more is a sample, when the file holds all of them; a file shorter than its
// record or than its record's length, and a period the dump header cannot
// carry, are refused. Words beyond the record's length are not sent.
bool ImportAki(std::span<const uint8_t> buffer, int targetBits, SampParms& parms,
               SampleSource& source, Frontend& fe, std::string* why = nullptr);

}  // namespace s9
