// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/WavExport.h"

#include <exception>
#include <string>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"

namespace s9 {

namespace {

// Turns a sampler record and its words into a mono WAV file. BuildWavParts works out the pieces
// around the words, sizes included, before a word is written. WavFromAki joins them with the
// converted words in memory, while WavFileWriter writes the header in Begin and the rest in
// Finish, once the words are in the file. Both paths leave the RIFF size at 0 until the end and
// then patch it at offset 4. Writer appends little-endian fields in call order, and Take moves the
// bytes out.
class Writer {
 public:
  explicit Writer(std::size_t size) { bytes_.reserve(size); }
  Writer& Id(const char (&id)[5]) {
    bytes_.insert(bytes_.end(), id, id + 4);
    return *this;
  }
  Writer& U16(uint16_t v) {
    uint8_t b[2];
    PutLE16(v, b);
    bytes_.insert(bytes_.end(), b, b + 2);
    return *this;
  }
  Writer& U32(uint32_t v) {
    uint8_t b[4];
    PutLE32(v, b);
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }
  Writer& U8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  Writer& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Puts the first character in the lowest byte, so that U32 stores them in reading order: "strt"
// becomes 0x74727473 and is written as s, t, r, t.
uint32_t CuePoint(const char (&id)[5]) {
  return static_cast<uint32_t>(id[0]) | static_cast<uint32_t>(id[1]) << 8 |
         static_cast<uint32_t>(id[2]) << 16 | static_cast<uint32_t>(id[3]) << 24;
}

}  // namespace

// The sizes come from the record alone, so the caller must write exactly rec.length words, plus a
// pad byte when they fill an odd number of bytes; otherwise the stated lengths no longer match the
// file.
WavParts BuildWavParts(const SampParms& rec, bool sixteenBits) {
  WavParts parts;
  const WordLayout layout = WavLayoutForBits(rec.bitsPerWord, sixteenBits);
  // True when words narrower than 16 bits go out as 16-bit samples. A 12-bit record then states 16
  // in the format chunk and keeps the 12 in the S900/S950 block, where 0 means not widened.
  const bool widened = sixteenBits && layout.fileBytes == 2 && rec.bitsPerWord < 16;
  const auto blockAlign = static_cast<uint16_t>(layout.fileBytes);
  const auto bitsPerSample = static_cast<uint16_t>(widened ? 16 : rec.bitsPerWord);
  parts.dataSize = rec.length * blockAlign;
  // Every mode but one that plays once gets a loop record, also a byte that
  // is no mode (written as a forward loop).
  const LoopMode& mode = WrittenLoopMode(rec.loopingMode);
  const bool hasLoop = mode.play != LoopPlay::kOnce && rec.loopLength >= kMinimumWavLoopLength;
  // This count feeds the chunk length, the loop-count field and samplerData, and hasLoop decides
  // whether parts.loop is filled. They must agree, or a reader would look for the block at the
  // wrong offset.
  const uint32_t loops = hasLoop ? 1 : 0;

  parts.header = Writer(kWavHeaderLength)
                     .Id(kWavRiffId)
                     .U32(0)  // filled in once the whole file is written
                     .Id(kWavWaveId)
                     .Id(kWavFmtId)
                     .U32(static_cast<uint32_t>(kFmtBodyBytes))
                     .U16(kWavFormatPcm)
                     .U16(1)  // mono
                     .U32(rec.frequency)
                     .U32(static_cast<uint32_t>(blockAlign) * rec.frequency)
                     .U16(blockAlign)
                     .U16(bitsPerSample)
                     .Id(kWavDataId)
                     .U32(parts.dataSize)
                     .Take();

  const auto cue = [](Writer& w, const char(&id)[5], uint32_t offset) {
    w.U32(CuePoint(id)).U32(0).Id(kWavDataId).U32(0).U32(0).U32(offset);
  };
  Writer cueWriter(kCueChunkLength);
  cueWriter.Id(kWavCueId)
      .U32(static_cast<uint32_t>(kCueChunkLength - kChunkHeaderBytes))
      .U32(static_cast<uint32_t>(kCuePoints));
  cue(cueWriter, "strt", rec.start);
  cue(cueWriter, "end ", rec.end);
  parts.cue = cueWriter.Take();

  // The default file's sampler data size counts the loop records as well as
  // the S900/S950 block after them; readers of it recognise the block by
  // exactly this value. The file for other programs has the short block and
  // counts it alone, as they read the size (see WavExport.h).
  const std::size_t blockLength = sixteenBits ? kS9ShortBlockLength : kS9BlockLength;
  const uint32_t samplerData =
      static_cast<uint32_t>(blockLength + (sixteenBits ? 0 : kSampleLoopLength * loops));
  // The pitch counts sixteenths of a semitone: 965 gives unity note 60 and remainder 5, stored as
  // 0x50000000, which is 5/16 of the 32-bit range. The chunk length also covers the loop and the
  // block, although they are kept as separate parts.
  parts.samplerHead = Writer(kSamplerChunkHeadLength)
                          .Id(kWavSamplerId)
                          .U32(static_cast<uint32_t>(kSmplFixedBytes) +
                               static_cast<uint32_t>(kSampleLoopLength) * loops +
                               static_cast<uint32_t>(blockLength))
                          .U32(0)  // manufacturer
                          .U32(0)  // product
                          .U32(rec.period)
                          .U32(rec.pitch / 16u)                               // unity note
                          .U32(static_cast<uint32_t>(rec.pitch % 16u) << 28)  // sixteenths
                          .U32(0)                                             // SMPTE format
                          .U32(0)                                             // SMPTE offset
                          .U32(loops)
                          .U32(samplerData)
                          .Take();
  // The loop start is counted back from the end: end 1000 with loop length 200 gives 800. A loop
  // length that reaches or exceeds the end gives 0, where the unsigned subtraction could wrap
  // round.
  if (hasLoop) {
    parts.loop = Writer(kSampleLoopLength)
                     .U32(0)  // cue point identifier
                     .U32(mode.wavLoopType)
                     .U32(rec.end > rec.loopLength ? rec.end - rec.loopLength : 0)
                     .U32(rec.end)
                     .U32(0)  // fraction
                     .U32(0)  // play count: endless
                     .Take();
  }
  parts.s9Block = Writer(blockLength)
                      .U32(AkiMagic)
                      .U8(rec.flags)
                      .U8(static_cast<uint8_t>(static_cast<int8_t>(rec.loudnessOffset)))
                      .U8(static_cast<uint8_t>(widened ? rec.bitsPerWord : 0))
                      .Zeros(blockLength - kS9BlockWordBits - 1)
                      .Take();
  // RIFF chunks start at even offsets, so 5 data bytes count as 6 here, while the data chunk still
  // states 5.
  parts.fileSize = static_cast<uint32_t>(kWavHeaderLength) + (parts.dataSize + 1) / 2 * 2 +
                   static_cast<uint32_t>(kCueChunkLength + kSamplerChunkHeadLength +
                                         parts.loop.size() + blockLength);
  return parts;
}

// An empty result means refusal; a finished file has at least its header, so the two cannot be
// confused.
std::vector<uint8_t> WavFromAki(std::span<const uint8_t> aki, bool sixteenBits) {
  SampParms rec;
  if (ParseAkiHeader(aki, rec) != AkiHeaderStatus::kOk) {
    return {};
  }
  const WordLayout stored = LayoutForBits(rec.bitsPerWord);
  const WordLayout wav = WavLayoutForBits(rec.bitsPerWord, sixteenBits);
  const int bits = rec.bitsPerWord;
  // The shifts below need a width of 1 to 32, and the loop would read past the buffer if the
  // record announced more words than the file holds.
  if (bits < 1 || bits > 32 || AkiWordsHeld(aki.size(), bits) < rec.length) {
    return {};
  }
  const WavParts parts = BuildWavParts(rec, sixteenBits);
  std::vector<uint8_t> file;
  file.reserve(parts.fileSize);
  file.insert(file.end(), parts.header.begin(), parts.header.end());
  const uint8_t* word = aki.data() + kAkiHeaderLength;
  uint8_t out[4] = {};
  for (uint32_t i = 0; i < rec.length; ++i, word += stored.fileBytes) {
    // The stored word is signed and right-aligned; the dump's word, which
    // FileWord takes, is offset binary.
    const auto value = static_cast<uint64_t>(AkiWordAt(word, stored.fileBytes));
    // Adding half the range makes the word offset binary: at 12 bits -2048 becomes 0, -1 becomes
    // 2047 and 0 becomes 2048. The 64-bit arithmetic leaves room for 32-bit words, and the mask
    // drops what lies above the width.
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    FileWord((value + (uint64_t{1} << (bits - 1))) & mask, wav, true, out);
    file.insert(file.end(), out, out + wav.fileBytes);
  }
  if (parts.dataSize % 2 != 0) {
    file.push_back(0);
  }
  // The sampler head, loop and block form one chunk, so their order is fixed and nothing may come
  // between them. Without a loop that part is empty and adds no bytes.
  for (const auto* part : {&parts.cue, &parts.samplerHead, &parts.loop, &parts.s9Block}) {
    file.insert(file.end(), part->begin(), part->end());
  }
  PutLE32(parts.fileSize - 8, file.data() + 4);
  return file;
}

// The conversion is finished in memory before the target is touched, so a source that is
// unreadable or refused leaves an existing WAV file as it was.
std::string WriteWavFromAki(const std::filesystem::path& aki, const std::filesystem::path& wav,
                            bool sixteenBits, ExistingFile existing) {
  std::vector<uint8_t> bytes;
  if (const std::error_code ec = ReadRegularFile(aki, kMaxAkiFileBytes, bytes)) {
    return DescribeFileError(ec, aki, FileStep::kRead);
  }
  const std::vector<uint8_t> file = WavFromAki(bytes, sixteenBits);
  if (file.empty()) {
    return "\"" + aki.string() + "\" is not a whole .aki sample file: no WAV file was made of it.";
  }
  return WriteFileAtomically(wav, file, existing);
}

WavFileWriter::WavFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe, bool sixteenBits)
    : SampleFileWriter(file, rec, fe, WavLayoutForBits(rec.bitsPerWord, sixteenBits),
                       "GetAsWavFile"),
      sixteenBits_(sixteenBits) {}

// Must run before Finish, which takes the expected data length and everything after the words from
// the parts_ set here.
bool WavFileWriter::Begin() {
  return Guarded(
      [this] {
        if (sixteenBits_ && rec_.bitsPerWord > 16) {
          fe_.LogLine("words of " + std::to_string(rec_.bitsPerWord) +
                      " bits are saved at their own width: 16 bits cannot hold them");
        }
        parts_ = BuildWavParts(rec_, sixteenBits_);
        if (!file_.Write(parts_.header.data(), parts_.header.size())) {
          fe_.LogLine("error writing wave-header structure!");
          return false;
        }
        return true;
      },
      false);
}

int WavFileWriter::Finish(int wordBytes) {
  return Guarded([this, wordBytes] { return WriteTail(wordBytes); }, -1);
}

int WavFileWriter::WriteTail(int wordBytes) {
  const auto write = [this](const std::vector<uint8_t>& bytes) {
    return file_.Write(bytes.data(), bytes.size());
  };
  // A dump that ended early cannot make a valid file: the sizes would lie.
  const uint32_t expected = (parts_.dataSize + 1) / 2 * 2;
  // The count includes the pad byte: 5 bytes of samples must arrive here as 6.
  if (static_cast<uint32_t>(wordBytes) != expected) {
    fe_.LogLine("expected " + std::to_string(expected) + " data bytes, got " +
                std::to_string(wordBytes));
    return -1;
  }
  if (!write(parts_.cue)) {
    fe_.LogLine("error writing cue-points structure!");
    return -1;
  }
  if (!write(parts_.samplerHead)) {
    fe_.LogLine("error writing sample-info structure!");
    return -1;
  }
  if (!parts_.loop.empty() && !write(parts_.loop)) {
    fe_.LogLine("error writing sample-loop structure!");
    return -1;
  }
  if (!write(parts_.s9Block)) {
    fe_.LogLine("error writing sample-data structure!");
    return -1;
  }
  // Patched last, so a file cut short before this keeps the header's 0. The RIFF size leaves out
  // the identifier and the size field itself, hence the 8 taken off.
  uint8_t riffSize[4];
  PutLE32(parts_.fileSize - 8, riffSize);
  if (!file_.Seek(4) || !file_.Write(riffSize, 4)) {
    fe_.LogLine("error writing file-size!");
    return -1;
  }
  fe_.LogDetail("WAVE file-size (in bytes): " + std::to_string(parts_.fileSize));
  return static_cast<int>(parts_.fileSize);
}

}  // namespace s9
