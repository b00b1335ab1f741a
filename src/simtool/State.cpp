// SPDX-License-Identifier: GPL-3.0-or-later
#include "simtool/State.h"

#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <utility>

#include "core/codec/LittleEndian.h"
#include "core/formats/AkiFile.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/BaudRates.h"
#include "core/program/PrgFile.h"

namespace s9sim {

namespace fs = std::filesystem;

namespace {

// LoadState and SaveState both build their paths from these two names, so changing one leaves that
// file in an existing folder unread.
const char kProgramsFile[] = "programs.prg";
const char kSettingsFile[] = "settings.syx";

// A file of the state folder, read whole within the limit for its kind; a
// warning names it when it cannot be read (a device or pipe is not read).
std::optional<std::vector<uint8_t>> ReadStateFile(const fs::path& path, uint64_t maxBytes,
                                                  std::vector<std::string>& warnings) {
  std::vector<uint8_t> bytes;
  if (const std::error_code ec = s9::ReadRegularFile(path, maxBytes, bytes)) {
    warnings.push_back(s9::DescribeFileError(ec, path, s9::FileStep::kRead));
    return std::nullopt;
  }
  return bytes;
}

// An empty result means success. The reason for a failure is dropped here, so SaveState can name
// only the path that failed.
bool WriteAtomically(const fs::path& path, const std::vector<uint8_t>& bytes) {
  return s9::WriteFileAtomically(path, bytes, s9::ExistingFile::kReplace).empty();
}

// Pads to two digits: 7 gives sample-07.aki. LoadState takes back one or two digits, so a number
// above 99 would not return under its own number.
std::string SampleFileName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "sample-%02d.aki", number);
  return name;
}

// Appends to `words`, so the caller must pass an empty vector. After false, `parms` may already be
// filled in and must not be used.
bool LoadAki(const std::vector<uint8_t>& file, s9::SampParms& parms, std::vector<int16_t>& words) {
  if (s9::ParseAkiHeader(file, parms) != s9::AkiHeaderStatus::kOk) {
    return false;
  }
  // Checked before the width serves to work out bytes per word and the word count below.
  if (parms.bitsPerWord < 1 || parms.bitsPerWord > s9::VirtualSampler::kMaxBits) {
    return false;
  }
  const int t = s9::AkiBytesPerWord(parms.bitsPerWord);
  // The count comes from the file's size, not from the length in the header, so the loop stays
  // within the bytes that were read.
  const uint64_t held = s9::AkiWordsHeld(file.size(), parms.bitsPerWord);
  for (uint64_t i = 0; i < held; ++i) {
    words.push_back(static_cast<int16_t>(s9::AkiWordAt(&file[s9::kAkiHeaderLength + i * t], t)));
  }
  return true;
}

// Builds the layout LoadAki reads: the magic in the first four bytes, the parameters from offset
// 4, then the words after the header.
std::vector<uint8_t> AkiBytes(const s9::VirtualSampler::Sample& sample) {
  std::vector<uint8_t> out(s9::kAkiHeaderLength);
  s9::PutLE32(s9::AkiMagic, out.data());
  s9::SampParms parms = sample.parms;
  // The header's length is taken from the words themselves, so the two agree in the file whatever
  // the sample's parameters said.
  parms.length = static_cast<uint32_t>(sample.words.size());
  s9::SampParmsToBytes(parms, std::span(out).subspan<4, s9::kSampParmsSize>());
  // Rounds bits up to whole bytes: 8 bits give 15 / 8 = 1, 12 bits give 19 / 8 = 2.
  const std::size_t t = (parms.bitsPerWord + 7u) / 8u;
  for (const int16_t w : sample.words) {
    // Low byte first: at two bytes per word, -2 (0xFFFE) goes out as FE FF. At one byte per word
    // the high byte is dropped.
    out.push_back(static_cast<uint8_t>(w));
    if (t == 2) {
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
    }
  }
  return out;
}

// Whether the sampler holds a sample of that name and those very words.
bool HoldsSample(const s9::VirtualSampler& sampler, const s9::SampParms& parms,
                 const std::vector<int16_t>& words) {
  for (const auto& [number, held] : sampler.Samples()) {
    // Other parameters are not compared: a file that differs from a held sample only in those
    // counts as held.
    if (held.words == words && s9::NameText(held.parms.name) == s9::NameText(parms.name)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Loads samples, then programs, then settings. When the settings make it return false, the samples
// and programs are already in the sampler, so the caller must not take false to mean it is
// unchanged.
bool LoadState(const fs::path& dir, s9::VirtualSampler& sampler, std::vector<std::string>& warnings,
               std::string& error) {
  std::error_code ec;
  // Also true of a path that is a plain file: nothing is loaded and it is no error.
  if (!fs::is_directory(dir, ec)) {
    return true;
  }
  const std::regex numbered("sample-([0-9]{1,2})\\.aki");
  std::vector<fs::path> akis;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    // The extension is compared exactly, so a file ending in .AKI is passed over.
    if (entry.is_regular_file() && entry.path().extension() == ".aki") {
      akis.push_back(entry.path());
    }
  }
  // The numbered files first: they are what the last run saved. Any other
  // .aki file is a sample the user put in the folder; once loaded it is saved
  // under its number, and must not come in a second time beside that copy.
  const auto isNumbered = [&](const fs::path& path) {
    return std::regex_match(path.filename().string(), numbered);
  };
  // Directory order is unspecified, so the paths are sorted to make numbering repeatable. False
  // sorts before true: sample-02.aki comes before bass.aki, although the names alone would sort
  // the other way.
  std::sort(akis.begin(), akis.end(), [&](const fs::path& a, const fs::path& b) {
    return std::pair(!isNumbered(a), a) < std::pair(!isNumbered(b), b);
  });
  for (const auto& path : akis) {
    s9::SampParms parms;
    std::vector<int16_t> words;
    const auto bytes = ReadStateFile(path, s9::kMaxAkiFileBytes, warnings);
    if (!bytes) {
      continue;
    }
    if (!LoadAki(*bytes, parms, words)) {
      warnings.push_back("not a sample this sampler can hold: " + path.string());
      continue;
    }
    std::smatch m;
    // The match results point into this string, so it has to be a named variable that outlives
    // them.
    const std::string name = path.filename().string();
    if (std::regex_match(name, m, numbered)) {
      // The digits are read in base ten, so "08" gives 8. Both sample-07.aki and sample-7.aki give
      // 7, and sample-07.aki is sorted first.
      sampler.SetSample(std::stoi(m[1]), parms, std::move(words));
    } else if (HoldsSample(sampler, parms, words)) {
      continue;
    } else if (sampler.AddSample(parms, std::move(words)) < 0) {
      warnings.push_back("no free sample number for " + path.string());
    }
  }

  const fs::path programs = dir / kProgramsFile;
  std::optional<std::vector<uint8_t>> programBytes;
  // A missing file is normal and gives no warning; one that exists but cannot be read does.
  if (fs::exists(programs, ec)) {
    programBytes = ReadStateFile(programs, s9::kMaxPrgFileBytes, warnings);
  }
  if (programBytes) {
    s9::MemorySource source(*programBytes);
    std::vector<s9::PrgEntryName> names;
    // A failure is only a warning: any names already gathered are still tried below.
    const int r = s9::ReadNamesInPrgFile(&source, names);
    if (r != 0) {
      warnings.push_back("not a valid programs file (code " + std::to_string(r) +
                         "): " + programs.string());
    }
    std::array<uint8_t, s9::kMaxProgramMessageLength> message{};
    for (const auto& entry : names) {
      const int length = s9::ReadProgFromFile(&source, entry.offset, message);
      // The length is tested first, because a negative one would become a huge size in the cast.
      // The span ends at this program's length, so bytes left in the shared buffer by a longer one
      // before it are not passed on.
      if (length < 0 || !sampler.StoreProgramMessage(
                            std::span(message.data(), static_cast<std::size_t>(length)))) {
        warnings.push_back("program \"" + entry.name + "\" could not be stored");
      }
    }
  }

  const fs::path settings = dir / kSettingsFile;
  std::optional<std::vector<uint8_t>> settingsBytes;
  if (fs::exists(settings, ec)) {
    // One byte more than a settings message: a longer file is told as such.
    settingsBytes = ReadStateFile(settings, s9::kMaxSettingsFileBytes + 1, warnings);
  }
  if (settingsBytes) {
    // The fixed-size span below requires exactly this many bytes.
    if (settingsBytes->size() != s9::kOverallSettingsLength) {
      warnings.push_back("settings file is not 89 bytes: " + settings.string());
    } else {
      // A scratch sampler decodes the rate, so the real one keeps its settings until the rate is
      // accepted.
      s9::VirtualSampler probe;
      probe.SetSettingsMessage(std::span<const uint8_t, s9::kOverallSettingsLength>(
          settingsBytes->data(), settingsBytes->size()));
      const uint32_t baud = probe.Baud();
      if (baud < static_cast<uint32_t>(s9::kLowestBaud) ||
          baud > static_cast<uint32_t>(s9::kHighestBaud)) {
        error = "the settings file " + settings.string() + " gives a baud rate of " +
                std::to_string(baud) + ", which no sampler runs at (" +
                std::to_string(s9::kLowestBaud) + " to " + std::to_string(s9::kHighestBaud) +
                " baud): remove the file, and the sampler starts at its default settings, or put "
                "a settings message saved from a sampler in its place";
        return false;
      }
      sampler.SetSettingsMessage(probe.SettingsMessage());
    }
  }
  return true;
}

bool SaveState(const fs::path& dir, const s9::VirtualSampler& sampler, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // This decides the outcome, not the error from creating the folder.
  if (!fs::is_directory(dir, ec)) {
    error = "cannot create the folder " + dir.string();
    return false;
  }
  std::set<std::string> written;
  for (const auto& [number, sample] : sampler.Samples()) {
    if (!WriteAtomically(dir / SampleFileName(number), AkiBytes(sample))) {
      error = "cannot write " + (dir / SampleFileName(number)).string();
      return false;
    }
    written.insert(SampleFileName(number));
  }
  // Samples that are gone from the sampler go from the folder too, once
  // every sample it holds is safely written: a failed write loses nothing.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Wider than the pattern LoadState uses: sample-7.aki goes once sample 7 is saved as
    // sample-07.aki, so it is not loaded twice. Files without the prefix, such as bass.aki, stay.
    if (name.rfind("sample-", 0) == 0 && entry.path().extension() == ".aki" &&
        !written.contains(name)) {
      // A file that cannot be removed does not fail the save.
      fs::remove(entry.path(), ec);
    }
  }
  std::vector<std::vector<uint8_t>> programs;
  for (const auto& [number, message] : sampler.ProgramMessages()) {
    programs.push_back(message);
  }
  const fs::path prgPath = dir / kProgramsFile;
  s9::FileReplacement replacement(prgPath, s9::ExistingFile::kReplace);
  s9::RandomAccessFile prg;
  // The calls signal failure differently: Prepare and Commit by a true result, Create and Close by
  // a false one, WritePrgFile by a negative number. Commit comes last, after a successful Close,
  // so the old file is replaced only by a complete one.
  if (replacement.Prepare() || !replacement.Create(prg) || s9::WritePrgFile(prg, programs) < 0 ||
      !prg.Close() || replacement.Commit()) {
    error = "cannot write " + prgPath.string();
    return false;
  }
  const auto& settings = sampler.SettingsMessage();
  // Each file is replaced whole, but the folder is not: a failure here leaves the new samples and
  // programs beside the old settings.
  if (!WriteAtomically(dir / kSettingsFile, {settings.begin(), settings.end()})) {
    error = "cannot write " + (dir / kSettingsFile).string();
    return false;
  }
  return true;
}

}  // namespace s9sim
