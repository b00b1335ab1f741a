/*
 * Streams a sample to disk in a fixed order: Begin writes the header, Put appends word bytes
 * unchanged, and Finish only computes and logs the total size.
 */
#include "core/sample/AkiFile.h"

#include <array>
#include <exception>
#include <string>

#include "core/codec/LittleEndian.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"

namespace s9 {

// All three references must outlive the writer. The layout is fixed here but Begin reads the
// record later, so bitsPerWord must not change in between.
AkiFileWriter::AkiFileWriter(OutputFile& file, const SampParms& rec, Frontend& fe)
    : file_(file), rec_(rec), fe_(fe), layout_(LayoutForBits(rec.bitsPerWord)) {}

bool AkiFileWriter::Begin() {
  try {
    std::array<uint8_t, kAkiHeaderLength> header{};
    PutLE32(AkiMagic, header.data());
    SampParmsToBytes(rec_, std::span(header).subspan<kAkiRecordStart, kSampParmsSize>());
    return file_.Write(header.data(), kAkiRecordStart) &&
           file_.Write(header.data() + kAkiRecordStart, kSampParmsSize);
  } catch (const std::exception& e) {
    fe_.LogLine("exception thrown in GetAsAkiFile()!");
    fe_.LogLine(e.what());
    return false;
  }
}

bool AkiFileWriter::Put(std::span<const uint8_t> bytes) {
  return file_.Write(bytes.data(), bytes.size());
}

int AkiFileWriter::Finish(int wordBytes) {
  try {
    // Relies on the caller's byte count, not the file: 1000 two-byte words give 76 + 2000 = 2076.
    const int size = static_cast<int>(kAkiHeaderLength) + wordBytes;
    fe_.LogLine("AKAI file-size (in bytes): " + std::to_string(size));
    return size;
  } catch (const std::exception& e) {
    fe_.LogLine("exception thrown in GetAsAkiFile()!");
    fe_.LogLine(e.what());
    return -1;
  }
}

}  // namespace s9
