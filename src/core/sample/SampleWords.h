// SPDX-License-Identifier: GPL-3.0-or-later
// A sample's words on their way from a dump to a file: how a word of b bits
// is packed on the wire and stored in a .aki or WAV file, and the sink a
// receive fills with the stored words packet by packet. The receive knows the
// line and the file writers know their files; neither calls into the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "core/link/Frontend.h"
#include "core/link/Protocol.h"
#include "core/sample/SampParms.h"

namespace s9 {

// Word packing for a bit width b: r raw bytes per word on the wire, w words
// per packet, t bytes per word in a file.
struct WordLayout {
  int bits = 0;
  int rawBytes = 0;        // r = ceil(b / 7)
  int wordsPerPacket = 0;  // w = 120 / r
  int fileBytes = 0;       // t = ceil(b / 8)

  // False when r does not divide the 120 data bytes of a packet (or b is 0).
  bool Fits() const { return rawBytes > 0 && kPacketDataBytes % rawBytes == 0; }
};
WordLayout LayoutForBits(int bitsPerWord);
// The layout of a WAV file's words: the word's own width, or with
// `sixteenBits` 16-bit words for words of up to 16 bits (the word shifted left
// by 16 - b, what other programs read without question). A wider word keeps
// its own width: 16 bits cannot hold it.
WordLayout WavLayoutForBits(int bitsPerWord, bool sixteenBits);

// The offset-binary word of r raw bytes, as the sampler packs it.
uint64_t UnpackWord(const uint8_t* raw, const WordLayout& layout);
// The word as a file stores it, in t bytes, least significant first: signed and
// right-aligned in a .aki file; in a WAV file signed (unsigned in 8-bit files)
// and left-aligned in its bytes.
void FileWord(uint64_t word, const WordLayout& layout, bool wav, uint8_t* out);

// The file a receive writes, as the receive sees it: what comes before the
// words, the words as they arrive, what comes after them. Each file format
// says how its words are stored; the receive unpacks every packet into that
// form and hands the bytes over.
class SampleSink {
 public:
  virtual ~SampleSink() = default;

  // How each word is stored, and whether in WAV form (FileWord's `wav`).
  virtual const WordLayout& Layout() const = 0;
  virtual bool WavWords() const = 0;
  // Writes what precedes the words. False (the reason logged) when the file
  // could not take it: the receive does not start.
  virtual bool Begin() = 0;
  // Takes stored words (and a WAV file's pad byte); false when the file
  // refused them.
  virtual bool Put(std::span<const uint8_t> bytes) = 0;
  // Writes what follows the `wordBytes` bytes that Put took. Returns the
  // size of the whole file, or -1 (the reason logged).
  virtual int Finish(int wordBytes) = 0;
};

class OutputFile;

// What the .aki and WAV writers share: the open file, the record, the log,
// the words written as they come, and the step's name in the log when
// something unexpected is thrown.
class SampleFileWriter : public SampleSink {
 public:
  const WordLayout& Layout() const override { return layout_; }
  bool Put(std::span<const uint8_t> bytes) override;

 protected:
  SampleFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe, const WordLayout& layout,
                   const char* step)
      : file_(file), rec_(rec), fe_(fe), layout_(layout), step_(step) {}

  // Runs `body`; an exception is logged with the step's name and gives `failed`.
  template <class Body, class Result>
  Result Guarded(const Body& body, Result failed) {
    try {
      return body();
    } catch (const std::exception& e) {
      fe_.LogLine(std::string("exception thrown in ") + step_ + "()!");
      fe_.LogLine(e.what());
      return failed;
    }
  }

  OutputFile& file_;
  const SampParms& rec_;
  Frontend& fe_;

 private:
  WordLayout layout_;
  const char* step_;
};

}  // namespace s9
