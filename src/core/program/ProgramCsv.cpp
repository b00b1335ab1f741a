// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/program/ProgramCsv.h"

#include <algorithm>
#include <optional>
#include <span>

#include "core/codec/NameText.h"
#include "core/program/KeygroupGrid.h"

namespace s9 {

namespace {

// Turns the editor's header controls and keygroup grid into CSV text and back. Writing passes each
// record through AppendRecord, which converts the sampler's bytes to text and quotes where needed.
// Reading first splits the whole text into records, then checks their shape, and only after the
// last check touches the model, so a refused text changes nothing. ReplacedCells stands apart: it
// compares a header and grid kept from before a build with the model after it, so the caller must
// copy both before building.
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Fields are quoted when a spreadsheet would otherwise split, join or trim them.
std::string CsvField(std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) {
    return std::string(text);
  }
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') {
      // A quote inside a quoted field is written twice, the form SplitRecords turns back into one:
      // 5" tom becomes "5"" tom".
      field += '"';
    }
    field += c;
  }
  field += '"';
  return field;
}

// Takes the fields as sampler bytes. The conversion to text comes before the quoting, so CsvField
// judges the characters that are really written.
void AppendRecord(std::string& csv, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      csv += ',';
    }
    csv += CsvField(NameBytesToText(fields[i]));
  }
  csv += kLineEnd;
}

// The starting line is kept for the error messages: a quoted field may span several lines, so a
// record's index does not tell its line.
struct Record {
  int line = 0;  // where it starts, counting from 1
  std::vector<std::string> fields;
};

// Splits RFC 4180 text into records. A quoted field may hold commas, quotes
// (doubled) and line breaks; lines may end in CR LF, LF or CR. Nothing, and
// `error` set, when a quoted field is not closed or text follows its closing
// quote.
std::optional<std::vector<Record>> SplitRecords(std::string_view text, std::string& error) {
  std::vector<Record> records;
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    Record record{line, {}};
    // One pass per field. A comma always promises another field, even at the end of the text: "a,"
    // gives two fields, the second empty.
    while (true) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        // `line` moves on while the quoted field is read, so the message would otherwise name the
        // end of the text instead of the line where the quote was opened.
        const int opened = line;
        ++i;
        while (true) {
          if (i >= text.size()) {
            error = "line " + std::to_string(opened) + ": a quoted field is not closed";
            return std::nullopt;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          // Counts each line break inside the field once: the CR of a CR LF is passed over here
          // and its LF counts. The field itself keeps both characters.
          if (text[i] == '\n' ||
              (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
          }
          field += text[i++];
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          error = "line " + std::to_string(line) + ": text after the closing quote of a field";
          return std::nullopt;
        }
      } else {
        // A quote that does not open the field is an ordinary character here, so ab"c is read as
        // it stands.
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
          field += text[i++];
        }
      }
      record.fields.push_back(TextToNameBytes(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      break;
    }
    // Either character may be missing, so CR LF, LF and CR each end one record, and so does the
    // end of the text.
    if (i < text.size() && text[i] == '\r') {
      ++i;
    }
    if (i < text.size() && text[i] == '\n') {
      ++i;
    }
    ++line;
    records.push_back(std::move(record));
  }
  // Blank lines at the end (a spreadsheet may leave some) are no records.
  while (!records.empty() && records.back().fields.size() == 1 &&
         records.back().fields[0].empty()) {
    // Only trailing blank lines go. One in the middle stays a record with a single empty field and
    // fails the checks in ProgramFromCsv; a text of nothing but blank lines ends up with no
    // records and is reported as empty.
    records.pop_back();
  }
  return records;
}

std::string Joined(std::span<const std::string_view> titles) {
  std::string text;
  for (const std::string_view t : titles) {
    text += text.empty() ? "" : ",";
    text += t;
  }
  return text;
}

std::string Quote(std::string_view text) {
  return "\"" + NameBytesToText(text) + "\"";
}

std::string Columns(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " column" : " columns");
}

}  // namespace

// The column is used as an index unchecked, so it must be from 0 to kGridColumnCount - 1.
// ProgramToCsv writes these titles and ProgramFromCsv demands them exactly, so changing a title in
// kGridColumns makes CSV files with the former title fail to load.
std::string GridColumnTitle(int column) {
  std::string title;
  for (const std::string_view line : kGridColumns[static_cast<std::size_t>(column)].title) {
    if (line.empty()) {
      continue;
    }
    if (!title.empty()) {
      title += ' ';
    }
    title += line;
  }
  return title;
}

std::string ProgramToCsv(const ProgramEditorModel& model) {
  std::string csv;
  AppendRecord(csv, std::vector<std::string>(kCsvHeaderTitles.begin(), kCsvHeaderTitles.end()));
  const HeaderControls& h = model.header;
  // The order must match kCsvHeaderTitles, because ProgramFromCsv takes these values by position.
  AppendRecord(csv, {h.name, h.keyTilt, h.midiProgramNumber, h.positionalCrossfade ? "1" : "0",
                     h.enableProgramNumber ? "1" : "0"});
  std::vector<std::string> titles;
  for (int column = 0; column < kGridColumnCount; ++column) {
    titles.push_back(GridColumnTitle(column));
  }
  AppendRecord(csv, titles);
  for (int row = 0; row < model.grid.RowCount(); ++row) {
    std::vector<std::string> cells(model.grid.RowAt(row).cells.begin(),
                                   model.grid.RowAt(row).cells.end());
    // The grid's own title cell may carry the selection marker, so the plain number is written
    // instead, counting from 1.
    cells[kRowTitleColumn] = std::to_string(row + 1);
    AppendRecord(csv, cells);
  }
  return csv;
}

std::string ProgramFromCsv(std::string_view csv, ProgramEditorModel& model) {
  // Left in place, the mark would become part of the first title, which would then no longer equal
  // "Program Name".
  if (csv.starts_with(kByteOrderMark)) {
    csv.remove_prefix(kByteOrderMark.size());
  }
  std::string error;
  const std::optional<std::vector<Record>> records = SplitRecords(csv, error);
  if (!records) {
    return error;
  }
  const std::string headerTitles = Joined(kCsvHeaderTitles);
  if (records->empty()) {
    return "line 1: the file is empty; it must start with the title line \"" + headerTitles + "\"";
  }
  const Record& titles = (*records)[0];
  if (titles.fields != std::vector<std::string>(kCsvHeaderTitles.begin(), kCsvHeaderTitles.end())) {
    return "line " + std::to_string(titles.line) + ": this is not the title line \"" +
           headerTitles + "\" of a program";
  }
  if (records->size() < 2) {
    return "line 2: the line with the program's name and settings is missing";
  }
  const Record& values = (*records)[1];
  if (values.fields.size() != kCsvHeaderTitles.size()) {
    return "line " + std::to_string(values.line) + " has " + Columns(values.fields.size()) +
           ", the program's settings are " + std::to_string(kCsvHeaderTitles.size());
  }
  // Fields 3 and 4 are the check boxes. They become bools below, so a bad text could not reach the
  // build to be replaced there; it would just read as off. The other settings pass through as
  // typed.
  for (const std::size_t box : {std::size_t{3}, std::size_t{4}}) {
    if (values.fields[box] != "0" && values.fields[box] != "1") {
      return "line " + std::to_string(values.line) + ": \"" + std::string(kCsvHeaderTitles[box]) +
             "\" is a check box: 0 or 1, not " + Quote(values.fields[box]);
    }
  }
  if (records->size() < 3) {
    return "line 3: the line with the grid's column titles is missing";
  }
  const Record& columnTitles = (*records)[2];
  if (columnTitles.fields.size() != static_cast<std::size_t>(kGridColumnCount)) {
    return "line " + std::to_string(columnTitles.line) + " has " +
           Columns(columnTitles.fields.size()) + ", the grid's title line has " +
           std::to_string(kGridColumnCount);
  }
  // Cells are taken by position further down, so a file with its columns reordered must stop here
  // rather than put values into the wrong cells.
  for (int column = 0; column < kGridColumnCount; ++column) {
    const std::string expected = GridColumnTitle(column);
    if (columnTitles.fields[static_cast<std::size_t>(column)] != expected) {
      return "line " + std::to_string(columnTitles.line) + ": column " +
             std::to_string(column + 1) + " must be titled \"" + expected + "\", not " +
             Quote(columnTitles.fields[static_cast<std::size_t>(column)]);
    }
  }
  // The checks above guarantee at least three records, so this unsigned subtraction cannot wrap.
  // For example, 35 records mean 32 keygroups.
  const std::size_t keygroups = records->size() - 3;
  if (keygroups == 0) {
    return "line " + std::to_string(columnTitles.line + 1) +
           ": no keygroup lines; a program has 1 to 32 keygroups";
  }
  if (keygroups > static_cast<std::size_t>(kGridMaxRows)) {
    // Names the line of the first keygroup beyond the limit; that record exists because there are
    // more than kGridMaxRows of them.
    return "line " + std::to_string((*records)[3 + kGridMaxRows].line) +
           ": more than 32 keygroups; a program has at most 32";
  }
  // Every keygroup line is measured before the first assignment below, which keeps the promise
  // that an error leaves the model unchanged.
  for (std::size_t k = 0; k < keygroups; ++k) {
    const Record& row = (*records)[3 + k];
    if (row.fields.size() != static_cast<std::size_t>(kGridColumnCount)) {
      return "line " + std::to_string(row.line) + " has " + Columns(row.fields.size()) +
             ", a keygroup line has " + std::to_string(kGridColumnCount);
    }
  }

  model.header.name = values.fields[0];
  model.header.keyTilt = values.fields[1];
  model.header.midiProgramNumber = values.fields[2];
  model.header.positionalCrossfade = values.fields[3] == "1";
  model.header.enableProgramNumber = values.fields[4] == "1";
  model.grid.Reset(static_cast<int>(keygroups));
  for (std::size_t k = 0; k < keygroups; ++k) {
    const Record& row = (*records)[3 + k];
    // Column 0 only numbers the lines; the keygroups go in the file's order.
    for (int column = 1; column < kGridColumnCount; ++column) {
      model.grid.SetCell(static_cast<int>(k), column, row.fields[static_cast<std::size_t>(column)]);
    }
  }
  // Fills column 0, which the loop skipped; whatever number the file had there is ignored.
  model.grid.RenumberTitles();
  return {};
}

std::vector<std::string> ReplacedCells(const HeaderControls& headerBefore,
                                       const KeygroupGrid& gridBefore,
                                       const ProgramEditorModel& after) {
  std::vector<std::string> lines;
  const auto replaced = [&](std::string where, std::string_view found, std::string_view used) {
    lines.push_back(where + ": " + Quote(found) + " replaced by " + Quote(used));
  };
  if (headerBefore.keyTilt != after.header.keyTilt) {
    replaced("\"Key Tilt\"", headerBefore.keyTilt, after.header.keyTilt);
  }
  if (headerBefore.midiProgramNumber != after.header.midiProgramNumber) {
    replaced("\"MIDI Program Number\"", headerBefore.midiProgramNumber,
             after.header.midiProgramNumber);
  }
  // Rows that only one of the grids has are not compared.
  const int rows = std::min(gridBefore.RowCount(), after.grid.RowCount());
  for (int row = 0; row < rows; ++row) {
    for (int column = 1; column < kGridColumnCount; ++column) {
      if (kGridColumns[static_cast<std::size_t>(column)].kind == CellKind::kName) {
        continue;
      }
      const std::string& found = gridBefore.Cell(row, column);
      const std::string& used = after.grid.Cell(row, column);
      if (found != used) {
        // Rows count from 0 and keygroups from 1, so row 2 is reported as keygroup 3.
        replaced("keygroup " + std::to_string(row + 1) + ", \"" + GridColumnTitle(column) + "\"",
                 found, used);
      }
    }
  }
  return lines;
}

}  // namespace s9
