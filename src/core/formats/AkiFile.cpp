// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/formats/AkiFile.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "core/codec/LittleEndian.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"

namespace s9 {

// Reads and writes the header of a .aki file, and turns its stored words back into integers. A
// buffer is wrapped in a MemorySource, so both ways of reading share one set of checks. When
// writing, Begin puts the header out ahead of the words, and Finish reports the resulting size.
AkiHeaderStatus ReadAkiHeader(ByteSource& source, SampParms& rec) {
  uint32_t magic = 0;
  if (!source.ReadU32(0, magic)) {
    return AkiHeaderStatus::kNoMagic;
  }
  if (magic != AkiMagic) {
    return AkiHeaderStatus::kNotAki;
  }
  std::array<uint8_t, kSampParmsSize> bytes{};
  if (!source.ReadAt(kAkiRecordStart, bytes.data(), bytes.size())) {
    return AkiHeaderStatus::kNoRecord;
  }
  // A fresh record: nothing of one read before stays.
  SampParms decoded;
  SampParmsFromBytes(bytes, decoded);
  rec = decoded;
  return AkiHeaderStatus::kOk;
}

AkiHeaderStatus ParseAkiHeader(std::span<const uint8_t> file, SampParms& rec) {
  MemorySource source(file);
  return ReadAkiHeader(source, rec);
}

uint64_t AkiWordsHeld(uint64_t fileSize, int bits) {
  const int t = AkiBytesPerWord(bits);
  // Without these tests a short file would wrap the subtraction to a huge count, and 0 bits would
  // divide by zero.
  if (t < 1 || fileSize < kAkiHeaderLength) {
    return 0;
  }
  return (fileSize - kAkiHeaderLength) / static_cast<uint64_t>(t);
}

int64_t AkiWordAt(const uint8_t* at, int bytesPerWord) {
  // A width of 0 would make the shift below 64 bits, which is undefined.
  const int t = std::clamp(bytesPerWord, 1, 8);
  uint64_t value = 0;
  for (int b = 0; b < t; ++b) {
    value |= uint64_t{at[b]} << (8 * b);
  }
  // Sign-extended from the word's top byte.
  const int unused = 64 - 8 * t;
  // The bytes 00 80 give 0x8000; shifted up by 48 and back, that is -32768. Eight bytes already
  // fill the value.
  return unused > 0 ? static_cast<int64_t>(value << unused) >> unused : static_cast<int64_t>(value);
}

AkiFileWriter::AkiFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe)
    : SampleFileWriter(file, rec, fe, LayoutForBits(rec.bitsPerWord), "GetAsAkiFile") {}

bool AkiFileWriter::Begin() {
  return Guarded(
      [this] {
        std::array<uint8_t, kAkiHeaderLength> header{};
        PutLE32(AkiMagic, header.data());
        SampParmsToBytes(rec_, std::span(header).subspan<kAkiRecordStart, kSampParmsSize>());
        return file_.Write(header.data(), kAkiRecordStart) &&
               file_.Write(header.data() + kAkiRecordStart, kSampParmsSize);
      },
      false);
}

int AkiFileWriter::Finish(int wordBytes) {
  return Guarded(
      [this, wordBytes] {
        // wordBytes leaves out the header, so its 76 bytes are added: 1000 gives 1076.
        const int size = static_cast<int>(kAkiHeaderLength) + wordBytes;
        fe_.LogDetail("AKAI file-size (in bytes): " + std::to_string(size));
        return size;
      },
      -1);
}

}  // namespace s9
