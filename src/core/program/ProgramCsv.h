// SPDX-License-Identifier: GPL-3.0-or-later
// A program as CSV text, as s9link-cli exports and imports it: the editor's
// header controls and its keygroup grid, cell for cell, in a shape any
// spreadsheet opens (RFC 4180, UTF-8 without a byte order mark).
//
//   line 1  Program Name,Key Tilt,MIDI Program Number,Positional Crossfade,
//           MIDI Program Enable
//   line 2  their values as the controls show them (check boxes as 0 or 1)
//   line 3  the grid's 45 column titles, each title's lines joined by a blank
//   then    one line per keygroup (1 to 32), the cells as the grid shows them,
//           column 0 the keygroup's number
//
// Nothing but the shape is checked on reading: the cells go into the grid as
// typed text, and the program build checks them as it checks what the user
// types into the editor (a bad number is replaced by its column's default, a
// bad name stops the build).
//
// The cells hold the sampler's 8-bit text, which the CSV carries as UTF-8
// (NameBytesToText on writing, TextToNameBytes on reading).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/NameText.h"
#include "core/program/ProgramEditorModel.h"

namespace s9 {

constexpr std::array<std::string_view, 5> kCsvHeaderTitles = {
    "Program Name", "Key Tilt", "MIDI Program Number", "Positional Crossfade",
    "MIDI Program Enable"};

// A grid column's title on one line: its non-empty lines joined by a blank.
std::string GridColumnTitle(int column);

// The editor's program as CSV text, lines ending in CR LF.
std::string ProgramToCsv(const ProgramEditorModel& model);

// Puts CSV text into the editor's header controls and grid (the name box's
// items stay). An empty string, or a message that names the line whose
// shape is wrong; the model is then unchanged.
std::string ProgramFromCsv(std::string_view csv, ProgramEditorModel& model);

// The cells a build replaced, comparing the texts before it with the model
// after it: one line each, naming the keygroup (or the header control), the
// column title, the text found and the text used. Names, which a build only
// trims, are left out.
std::vector<std::string> ReplacedCells(const HeaderControls& headerBefore,
                                       const KeygroupGrid& gridBefore,
                                       const ProgramEditorModel& after);

}  // namespace s9
