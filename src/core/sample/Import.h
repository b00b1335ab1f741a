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

#include "core/sample/AkiFile.h"
#include "core/sample/SampParms.h"

namespace s9 {

class Frontend;

enum class SampleKind { kWav, kAki };

// Where the sample words lie in the file buffer and how they are stored.
struct SampleSource {
  SampleKind kind = SampleKind::kWav;
  uint32_t dataOffset = 0;    // first sample byte: the body of `data`, or 76 in a .aki file
  uint32_t dataEnd = 0;       // just past the last sample byte
  uint32_t frameCount = 0;    // WAV: the `data` length / bytesPerFrame
  int16_t channels = 0;       // WAV: NumChannels
  int16_t bytesPerFrame = 0;  // WAV: BlockAlign
  // WAV: BitsPerSample; .aki: the bits per word stored in the file, before any
  // reduction to what the sampler is sent.
  int16_t bitsPerSample = 0;
  int32_t bytesPerSample = 0;  // bitsPerSample / 8 rounded up: the width of one stored sample
};

// The sampler takes up to 14 bits per word; the user may ask for 12.
constexpr int kMaxTargetBits = 14;
constexpr int kReducedTargetBits = 12;
int TargetBits(bool sendAs12Bits);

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
// read), or returns false after logging why.
bool ReadSampleFile(const std::filesystem::path& path, std::vector<uint8_t>& buffer, Frontend& fe);

// True for a file name ending in .wav or .aki in any case; otherwise shows the
// message box that says so and returns false.
bool CheckSampleFileExtension(const std::filesystem::path& path, Frontend& fe);
// kAki for a file name ending in .aki in any case, kWav for anything else.
SampleKind SampleKindOfFile(const std::filesystem::path& path);

// The sampler's name for a file: ten characters, blank-padded. `fileName` is
// the name without folder, in UTF-8 (bytes that are not UTF-8 count as one
// character each); each character is cut to the low 8 bits of its code.
std::string SampleNameFromFileName(std::string_view fileName);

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

// Reads a PCM WAV file: true with `parms` and `source` filled, or false after
// logging why. `sampleName` is the name from SampleNameFromFileName; with
// `autoRename` the loop spans the whole sample unless the file gives one.
// Throws ImportFault for a BlockAlign of 0.
bool ImportWav(std::span<const uint8_t> buffer, std::string_view sampleName, int targetBits,
               bool autoRename, SampParms& parms, SampleSource& source, Frontend& fe);

// Reads a .aki file: true with `parms` (the stored record, name trimmed, bits
// per word capped at `targetBits`) and `source` filled, or false after logging why.
bool ImportAki(std::span<const uint8_t> buffer, int targetBits, SampParms& parms,
               SampleSource& source, Frontend& fe);

}  // namespace s9
