// SPDX-License-Identifier: GPL-3.0-or-later
// A program as CSV text, as a user or a spreadsheet left it: the reader, the
// build that checks every cell, and the invariants that hold whatever the
// text. A crash, a leak, undefined behaviour or a broken invariant fails.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec/NameText.h"
#include "core/program/Program.h"
#include "core/program/ProgramCsv.h"
#include "core/program/ProgramEditorModel.h"
#include "support/RecordingFrontend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // Any bytes survive the trip through UTF-8.
  if (s9::TextToNameBytes(s9::NameBytesToText(text)) != text) {
    std::abort();
  }

  s9::test::RecordingFrontend frontend;
  s9::ProgramEditorModel model(frontend);
  if (!s9::ProgramFromCsv(text, model).empty()) {
    return 0;
  }
  // What was read is written out and read back the same.
  const std::string csv = s9::ProgramToCsv(model);
  s9::ProgramEditorModel again(frontend);
  if (!s9::ProgramFromCsv(csv, again).empty() || s9::ProgramToCsv(again) != csv) {
    std::abort();
  }

  const s9::HeaderControls headerBefore = model.header;
  const s9::KeygroupGrid gridBefore = model.grid;
  std::array<uint8_t, s9::kMaxProgramMessageLength> message{};
  const int length = model.ProgramFromGuiToTempArray(0, message);
  if (length != -1 && (length < 0 || static_cast<std::size_t>(length) > message.size())) {
    std::abort();
  }
  s9::ReplacedCells(headerBefore, gridBefore, model);
  return 0;
}
