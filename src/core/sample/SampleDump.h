// Receiving a sample dump from the sampler into a .aki or WAV file.
//
// The computer asks for the sample's header, sends function 5 and the dump
// request, and receives a 19-byte dump header and then one 122-byte packet per
// ACK: the first ACK acknowledges the header, each later one the packet before
// it. Packets carry the words as offset-binary values cut into 7-bit bytes,
// most significant first; the computer unpacks each packet and writes it at
// once, so a sample is never held in memory whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/io/File.h"
#include "core/sample/SampParms.h"

namespace s9 {

class Machine;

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

// The whole receive of the sample with this catalog index into `path`: ".aki"
// (in any case) writes a .aki file, anything else WAV. The sample is received
// into "<path>.tmp", which takes the place of `path` only once it is complete.
// An existing file at `path` is refused, or, when the user has confirmed it,
// replaced in one step; on any failure it stays as it was. Returns the size of
// the file written, or -1.
int GetSample(Machine& machine, const std::filesystem::path& path, int index,
              ExistingFile existing = ExistingFile::kRefuse);

// Sends the dump request and receives the dump header into DumpHeaderBuffer.
int RequestDumpHeader(Machine& machine, int index);

// Receives every packet and writes the file words; returns the bytes written
// (with a WAV pad byte), or -1. `sixteenBits`: WAV words per WavLayoutForBits.
int get_samp_data(Machine& machine, const SampParms& rec, OutputFile& file, bool wav,
                  bool sixteenBits = false);

// Receives one packet and unpacks its w words into `out` (w * t bytes).
int get_comm_samp_data(Machine& machine, uint8_t* out, const WordLayout& layout, bool wav,
                       int block);

}  // namespace s9
