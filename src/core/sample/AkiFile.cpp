#include "core/sample/AkiFile.h"

#include <array>
#include <exception>
#include <string>

#include "core/codec/LittleEndian.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/sample/SampleDump.h"

namespace s9 {

int GetAsAkiFile(Machine& machine, OutputFile& file, int /*index*/, const SampParms& rec) {
  Frontend& fe = machine.frontend();
  try {
    std::array<uint8_t, kAkiHeaderLength> header{};
    PutLE32(AkiMagic, header.data());
    SampParmsToBytes(rec, std::span(header).subspan<4, kSampParmsSize>());
    if (!file.Write(header.data(), 4) || !file.Write(header.data() + 4, kSampParmsSize)) {
      return -1;
    }
    // A dump that ended early leaves fewer words than the record's length.
    // The file is kept (it holds all that arrived), but it cannot be sent back
    // as it is: the importer refuses a file shorter than its record.
    const int words = get_samp_data(machine, rec, file, false);
    if (words < 0) {
      return -1;
    }
    const int size = static_cast<int>(kAkiHeaderLength) + words;
    fe.LogLine("AKAI file-size (in bytes): " + std::to_string(size));
    return size;
  } catch (const std::exception& e) {
    fe.LogLine("exception thrown in GetAsAkiFile()!");
    fe.LogLine(e.what());
    return -1;
  }
}

}  // namespace s9
