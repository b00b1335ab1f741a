// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backup/Manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <system_error>

#include "core/io/ByteSource.h"
#include "core/io/File.h"

namespace s9 {

namespace {

// ParseManifest compares the whole first line with this text, so a change here makes it refuse the
// manifests already written.
constexpr char kHeaderLine[] = "s9link backup 1";
constexpr char kMissing[] = "missing";
constexpr char kEmpty[] = "empty";
// The CRC-32 polynomial with its bits reversed, which goes with the right shifts in MakeCrcTable
// and Crc32.
constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// Entry n is what eight single-bit steps make of the byte n, so that Crc32 can take a whole byte
// with one lookup. Entry 128, for example, shifts down to 1 in seven steps, and the eighth turns
// it into the polynomial itself.
std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < table.size(); ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1u) != 0 ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    }
    table[n] = c;
  }
  return table;
}

// SplitWords undoes this, so the two must escape the same characters: A"B is written as "A\"B" and
// read back as A"B.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

// Padded with zeros, as ParseFileFields takes a checksum of exactly eight digits: 0x1A becomes
// 0000001a.
std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string FileFields(const BackupFile& file) {
  if (!file.present) {
    return kMissing;
  }
  return std::to_string(file.size) + " " + Hex8(file.crc) + " " + Quote(file.file);
}

// The words of one line: plain words end at a blank, quoted texts at their
// closing quote. Nothing when a quote is not closed.
std::optional<std::vector<std::string>> SplitWords(std::string_view line) {
  // The line `sample 2 empty "A B"` gives four words, the last one A B without its quotes. A
  // quoted text with nothing in it still gives an empty word, so a sample without a name keeps its
  // place in the line.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // The character after a backslash is taken as it is, so an escaped quote does not close
        // the text. A backslash that ends the line has nothing to take and is kept itself.
        if (c == '\\' && i < line.size()) {
          word += line[i++];
        } else {
          word += c;
        }
      }
      if (!closed) {
        return std::nullopt;
      }
    } else {
      while (i < line.size() && line[i] != ' ') {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

// The whole word must be the number: from_chars stops at the first character that does not fit, so
// "12x" fails on `ptr == end`, and a value too large for T fails on `ec`.
template <typename T>
bool ParseNumber(const std::string& text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Reads "missing" or "<size> <crc> <file>" from words[at...]; true when the
// words are exactly that.
bool ParseFileFields(const std::vector<std::string>& words, std::size_t at, BackupFile& file) {
  if (words.size() == at + 1 && words[at] == kMissing) {
    file = BackupFile{};
    return true;
  }
  if (words.size() != at + 3 || words[at + 1].size() != 8) {
    return false;
  }
  // The fields are filled in before all of them are checked, so after a false return the caller
  // must not use `file`.
  file.present = true;
  file.file = words[at + 2];
  // A file name must stay inside the backup folder.
  if (file.file.empty() || file.file.find('/') != std::string::npos ||
      file.file.find('\\') != std::string::npos || file.file == "." || file.file == "..") {
    return false;
  }
  return ParseNumber(words[at], file.size) && ParseNumber(words[at + 1], file.crc, 16);
}

}  // namespace

// The inversions on the way in and out cancel between calls, so a long text can be summed in
// pieces: start with 0 and pass each result on as `crc`. FileSizeAndCrc depends on this. An empty
// span gives `crc` back unchanged.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
  crc = ~crc;
  for (const uint8_t b : bytes) {
    crc = table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
  }
  return ~crc;
}

bool Manifest::Complete() const {
  return MissingItems().empty();
}

std::vector<std::string> Manifest::EmptySamples() const {
  std::vector<std::string> empty;
  for (const ManifestSample& sample : samples) {
    if (sample.empty) {
      empty.push_back("sample " + std::to_string(sample.number) + " " + Quote(sample.name));
    }
  }
  return empty;
}

std::vector<std::string> Manifest::MissingItems() const {
  std::vector<std::string> missing;
  for (const ManifestSample& sample : samples) {
    // A sample without words has no file by design, so it does not make a backup incomplete.
    if (!sample.file.present && !sample.empty) {
      missing.push_back("sample " + std::to_string(sample.number) + " " + Quote(sample.name));
    }
  }
  // Without a programs line nothing is missing here; only a line that says its file is missing
  // counts.
  if (programs && !programs->present) {
    missing.push_back("the programs");
  }
  if (!settings.present) {
    missing.push_back("the overall settings");
  }
  return missing;
}

// The order matters to ParseManifest: the header comes first, and the programs line before its
// program lines. The settings line closes the text, so a manifest cut short before it is refused.
std::string ManifestText(const Manifest& manifest) {
  std::string text = std::string(kHeaderLine) + "\n";
  text += "date " + manifest.date + "\n";
  text += std::string("state ") + (manifest.Complete() ? "complete" : "incomplete") + "\n";
  for (const ManifestSample& sample : manifest.samples) {
    text += "sample " + std::to_string(sample.number) + " " +
            (sample.empty ? std::string(kEmpty) : FileFields(sample.file)) + " " +
            Quote(sample.name) + "\n";
  }
  if (manifest.programs) {
    text += "programs " + std::to_string(manifest.programNames.size()) + " " +
            FileFields(*manifest.programs) + "\n";
    for (const ManifestProgram& program : manifest.programNames) {
      text += "program " + std::to_string(program.number) + " " + Quote(program.name) + "\n";
    }
  }
  text += "settings " + FileFields(manifest.settings) + "\n";
  return text;
}

std::optional<Manifest> ParseManifest(std::string_view text, std::string& error) {
  Manifest manifest;
  bool header = false;
  bool settings = false;
  std::optional<std::size_t> programCount;
  // The line that named each file: a file named twice would be sent twice.
  std::map<std::string, int> fileLines;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its line break.
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Accepts a manifest whose lines were saved with CR LF endings.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    const auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + " of the manifest " + why;
      return std::nullopt;
    };
    if (!header) {
      if (line != kHeaderLine) {
        return bad("does not start an s9link backup manifest");
      }
      header = true;
      continue;
    }
    if (line.empty()) {
      continue;
    }
    const auto words = SplitWords(line);
    if (!words || words->empty()) {
      return bad("has a text without its closing quote");
    }
    const std::string& kind = words->front();
    // Sets its own message, as it also tells the earlier line; the callers then return nothing
    // without `bad`. A missing file has no name to compare and passes.
    const auto namedOnce = [&](const BackupFile& file) {
      if (!file.present) {
        return true;
      }
      const auto [it, added] = fileLines.emplace(file.file, lineNumber);
      if (!added) {
        error = "line " + std::to_string(lineNumber) + " of the manifest names \"" + file.file +
                "\", which line " + std::to_string(it->second) + " names already";
      }
      return added;
    };
    if (kind == "date") {
      // Taken from the raw line, not from the words, so blanks in the date stay as they are. The
      // bound lets a bare "date" give an empty text, where substr past the end would throw.
      manifest.date = std::string(line.substr(std::min(line.size(), kind.size() + 1)));
    } else if (kind == "state") {
      // Derived from the items; kept for the reader of the file.
    } else if (kind == "sample") {
      ManifestSample sample;
      if (words->size() < 4 || !ParseNumber((*words)[1], sample.number)) {
        return bad("is not a sample line");
      }
      sample.name = words->back();
      // With the name off the end, three fields are left for an empty or a missing sample and five
      // for one with a file, whose size, checksum and file name start at index 2.
      std::vector<std::string> fields(words->begin(), words->end() - 1);
      if (fields.size() == 3 && fields[2] == kEmpty) {
        sample.empty = true;
      } else if (!ParseFileFields(fields, 2, sample.file)) {
        return bad("is not a sample line");
      }
      if (!namedOnce(sample.file)) {
        return std::nullopt;
      }
      manifest.samples.push_back(std::move(sample));
    } else if (kind == "programs") {
      std::size_t count = 0;
      BackupFile file;
      if (manifest.programs || words->size() < 3 || !ParseNumber((*words)[1], count) ||
          !ParseFileFields(*words, 2, file)) {
        return bad("is not a programs line");
      }
      if (!namedOnce(file)) {
        return std::nullopt;
      }
      manifest.programs = file;
      programCount = count;
    } else if (kind == "program") {
      ManifestProgram program;
      // A program line counts only after the programs line it belongs to.
      if (!manifest.programs || words->size() != 3 || !ParseNumber((*words)[1], program.number)) {
        return bad("is not a program line");
      }
      program.name = (*words)[2];
      manifest.programNames.push_back(std::move(program));
    } else if (kind == "settings") {
      if (settings || !ParseFileFields(*words, 1, manifest.settings)) {
        return bad("is not a settings line");
      }
      if (!namedOnce(manifest.settings)) {
        return std::nullopt;
      }
      settings = true;
    } else {
      return bad("holds an unknown item \"" + kind + "\"");
    }
  }
  if (!header) {
    error = "the manifest is empty";
    return std::nullopt;
  }
  if (!settings) {
    error = "the manifest has no settings line";
    return std::nullopt;
  }
  // Can be checked only here, once all program lines are read: "programs 3" followed by two of
  // them is refused.
  if (programCount && *programCount != manifest.programNames.size()) {
    error = "the manifest names " + std::to_string(manifest.programNames.size()) + " of its " +
            std::to_string(*programCount) + " programs";
    return std::nullopt;
  }
  return manifest;
}

// The number in front keeps samples of the same name apart. Number 3 named "A/B. " gives "03
// A_B.aki": the slash is replaced, then the blank and the dot are cut. A name of blanks alone
// gives "03.aki".
std::string SampleFileName(int number, std::string_view name) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02d", number);
  std::string safe;
  for (const char c : name) {
    // Unsigned, so that bytes above 0x7F compare as large values and not as negative ones; each
    // becomes one underscore.
    const auto u = static_cast<unsigned char>(c);
    const bool unsafe =
        u < 0x20 || u > 0x7E || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    safe += unsafe ? '_' : c;
  }
  // Trailing blanks and dots are lost on some file systems.
  while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) {
    safe.pop_back();
  }
  return std::string(prefix) + (safe.empty() ? "" : " " + safe) + ".aki";
}

std::error_code FileSizeAndCrc(const std::filesystem::path& path, uint64_t& size, uint32_t& crc) {
  size = 0;
  crc = 0;
  RandomAccessFile file;
  if (!file.Open(path, RandomAccessFile::Mode::kRead)) {
    return file.Error();
  }
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<uint8_t> piece(kPiece);
  const uint64_t total = file.Size();
  for (uint64_t at = 0; at < total;) {
    // The last piece is what remains: 150000 bytes are read as 65536, 65536 and 18928.
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kPiece, total - at));
    if (!file.ReadAt(at, piece.data(), n)) {
      return std::make_error_code(std::errc::io_error);
    }
    crc = Crc32(std::span(piece.data(), n), crc);
    at += n;
  }
  // Set only after every byte was read. A failed read leaves the size 0 and a checksum of the
  // first pieces alone, so callers must look at the returned error.
  size = total;
  return {};
}

// Returns an empty text when the file matches its manifest entry. The checks go from cheap to
// costly, and the kind of file is settled before anything is opened, as reading a pipe could wait
// without end.
std::string CheckBackupFile(const std::filesystem::path& folder, const BackupFile& file) {
  const std::filesystem::path path = folder / file.file;
  const std::string quoted = "\"" + path.string() + "\"";
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    return quoted + " is missing";
  }
  if (!std::filesystem::is_regular_file(status)) {
    return quoted + " is not a regular file (a device, a pipe, a socket or a folder)";
  }
  // The size tells a changed file before a byte of it is read.
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    return quoted + " cannot be read";
  }
  if (size != file.size) {
    return quoted + " has " + std::to_string(size) + " bytes, not the " +
           std::to_string(file.size) + " it had when it was backed up";
  }
  uint64_t read = 0;
  uint32_t crc = 0;
  if (FileSizeAndCrc(path, read, crc)) {
    return quoted + " cannot be read";
  }
  // Compares the size again, since the file may have changed between the first look and the
  // reading.
  if (read != file.size) {
    return quoted + " has " + std::to_string(read) + " bytes, not the " +
           std::to_string(file.size) + " it had when it was backed up";
  }
  if (crc != file.crc) {
    return quoted + " has changed since it was backed up (its checksum differs)";
  }
  return {};
}

}  // namespace s9
