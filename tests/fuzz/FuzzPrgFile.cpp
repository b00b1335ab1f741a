// SPDX-License-Identifier: GPL-3.0-or-later
// The .prg readers: the editor's entry list and the sender's walk.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/io/ByteSource.h"
#include "core/program/PrgFile.h"
#include "core/program/ProgramTransfer.h"
#include "support/RecordingFrontend.h"

// Runs both readers over one in-memory source: entries are listed and each is read at its listed
// offset, then the sending walk runs even if the listing failed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  s9::MemorySource source(std::span(data, size));
  std::vector<s9::PrgEntryName> names;
  if (s9::ReadNamesInPrgFile(&source, names) == 0) {
    std::array<uint8_t, s9::kMaxProgramMessageLength> message{};
    for (const auto& entry : names) {
      // One buffer serves all entries and is not cleared between them.
      s9::ReadProgFromFile(&source, entry.offset, message);
    }
  }
  s9::test::RecordingFrontend frontend;
  // The emptiness test must come first, since front() on an empty span is undefined.
  s9::ReadPrgForSending(source, frontend, [](int, int, std::span<const uint8_t> message) {
    return !message.empty() && message.front() == s9::BEX;
  });
  return 0;
}
