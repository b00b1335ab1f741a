// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a backup back into the sampler.
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <map>
#include <set>

#include "core/backup/Backup.h"
#include "core/codec/S9utils.h"
#include "core/formats/AkiFile.h"
#include "core/formats/Import.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/Program.h"
#include "core/program/ProgramTransfer.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/transfer/SampleSend.h"

namespace s9 {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Named(const char* kind, int number, std::string_view name) {
  return std::string(kind) + " " + std::to_string(number) + " \"" + std::string(name) + "\"";
}

// Where the readers' lines go while a backup's files are checked: the user's
// log is not filled with their chatter for every file of the backup. Each
// reader returns why it refused a file.
class SilentFrontend : public Frontend {
 public:
  void LogLine(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
};

// A reader's reason without the exclamation marks of the send's own log.
std::string ReasonOf(const std::string& refusal) {
  const std::string text = TrimStops(refusal);
  return text.empty() ? "it cannot be read" : text;
}

// The words a sample holds on the sampler once it has been sent and named:
// the send gives the sampler an even length.
uint32_t LengthOnSampler(uint32_t length) {
  return length + length % 2;
}

// What a sample file of a backup holds, as its send will read it.
enum class SampleFileCheck {
  kSendable,
  kEmpty,    // a record of no words: nothing to send (an earlier backup kept such a sample)
  kRefused,  // `why` says why
};

// Reads a sample file as its send will: the .aki reader, at the width a
// restore sends; then the record against the manifest's name for it, and
// for values no sample the sampler holds can have, which would reach the
// sampler as they are.
SampleFileCheck CheckSampleFile(const fs::path& path, std::string_view manifestName,
                                RestoreSample& sample, std::string& why) {
  if (SampleKindOfFile(path) != SampleKind::kAki) {
    why = "it is not a .aki sample file";
    return SampleFileCheck::kRefused;
  }
  SilentFrontend quiet;
  std::string refusal;
  std::vector<uint8_t> buffer;
  SampParms record;
  if (!ReadSampleFile(path, buffer, quiet, &refusal)) {
    why = ReasonOf(refusal);
    return SampleFileCheck::kRefused;
  }
  if (ParseAkiHeader(buffer, record) == AkiHeaderStatus::kOk && record.length == 0) {
    return SampleFileCheck::kEmpty;
  }
  SampParms parms;
  SampleSource source;
  if (!ImportAki(buffer, kMaxTargetBits, parms, source, quiet, &refusal)) {
    why = ReasonOf(refusal);
    return SampleFileCheck::kRefused;
  }
  TrimName(record.name);
  const std::string recordName(NameText(record.name));
  if (recordName != TrimTrailingBlanks(manifestName)) {
    why = "its record names the sample \"" + recordName + "\", not \"" + std::string(manifestName) +
          "\" as the manifest does";
  } else if (record.frequency == 0) {
    why = "its record gives a sample rate of 0 Hz, which no sample has";
  } else if (record.period == 0) {
    why = "its record gives a sample period of 0 ns, which no sample has";
  } else if (record.end >= record.length) {
    why = "its record puts the end point at word " + std::to_string(record.end) + ", beyond its " +
          std::to_string(record.length) + " words (the last is word " +
          std::to_string(record.length - 1) + ")";
  }
  if (!why.empty()) {
    return SampleFileCheck::kRefused;
  }
  sample.arrivalName = std::string(NameText(parms.name));
  sample.length = parms.length;
  return SampleFileCheck::kSendable;
}

// Reads the .prg file as its send will, every entry checked as the sampler
// checks a program message. Empty with the programs' names, or why not.
std::string CheckProgramsFile(const fs::path& path, std::vector<std::string>& names) {
  std::vector<uint8_t> bytes;
  if (const std::error_code ec = ReadRegularFile(path, kMaxPrgFileBytes, bytes)) {
    return DescribeFileError(ec, path, FileStep::kRead);
  }
  MemorySource source(bytes);
  SilentFrontend quiet;
  std::string refusal;
  names.clear();
  const int count = ReadPrgForSending(
      source, quiet,
      [&](int, int, std::span<const uint8_t> message) {
        NameArea name;
        DecodeName(message.data() + kProgramNameOffset, name);
        names.emplace_back(NameText(name));
        return true;
      },
      refusal);
  return count < 0 ? ReasonOf(refusal) : std::string();
}

// Reads the settings file as one whole settings message. Empty with the
// message, or why it cannot be sent.
std::string ReadSettingsFile(const fs::path& path,
                             std::array<uint8_t, kOverallSettingsLength>& msg) {
  std::vector<uint8_t> bytes;
  if (const std::error_code ec = ReadRegularFile(path, kMaxSettingsFileBytes, bytes)) {
    return ec == MakeError(FileErrc::kTooLarge)
               ? "it has more than the " + std::to_string(kOverallSettingsLength) +
                     " bytes of a settings message"
               : DescribeFileError(ec, path, FileStep::kRead);
  }
  if (std::string why = CheckOverallSettingsMessage(bytes); !why.empty()) {
    return why;
  }
  std::copy(bytes.begin(), bytes.end(), msg.begin());
  return {};
}

}  // namespace

// A reason without the full stop or exclamation marks it may end in, to end
// a sentence of its own.
std::string TrimStops(std::string text) {
  while (!text.empty() && (text.back() == '!' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

// A restore sends exactly what was backed up: every sample renamed to its
// name and with its full header, at the width it was stored, whatever the
// user's own choices for sending files.
SendOptions ExactSendOptions(SendOptions options) {
  options.autoRename = true;
  options.sendAs12Bits = false;
  return options;
}

// Sends the settings message of the backup, and reads the settings back to
// confirm that the sampler took them: it ignores a message it finds wrong
// without a word. Unless the backup's rate is wanted too, the message carries
// the rate the sampler runs at now, so that the line stays up; with it, a
// rate that moves is told, to the log and to the caller.
bool SendSettings(Machine& machine, const fs::path& path, const RestoreOptions& options) {
  const bool withBaud = options.withBaud;
  Frontend& fe = machine.frontend();
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    return false;
  }
  // The guard has cleared any stop request: one that is still pending (a
  // signal) is made again.
  fe.ProcessEvents();
  std::array<uint8_t, kOverallSettingsLength> msg{};
  if (const std::string why = ReadSettingsFile(path, msg); !why.empty()) {
    fe.LogLine("the settings file " + Quoted(path) + " cannot be sent: " + why + ".");
    return false;
  }
  const int backupBaud = MessageBaud(msg);
  // The rate the sampler's RS-232 port runs at now. On a serial line it is
  // the line's; a MIDI line's rate says nothing of it, so the sampler is asked.
  int samplerBaud = machine.Baud();
  if (machine.MidiLine()) {
    const int read = machine.LoadOverallSettingsToTempArray();
    if (read != 0) {
      const std::string reason = machine.TakeExceptionText();
      fe.LogLine(LoadOverallSettingsErrorText(read, machine) +
                 (reason.empty() ? "" : " " + reason));
      return false;
    }
    samplerBaud =
        MessageBaud(ConstOverallSettingsMessage(machine.Received().data(), kOverallSettingsLength));
  }
  if (!withBaud && backupBaud != samplerBaud) {
    OverallSettings rec;
    FromArray(msg, rec);
    rec.baudRate = static_cast<uint32_t>(samplerBaud);
    ToArray(rec, msg);
    fe.LogLine("the backup's settings are for " + std::to_string(backupBaud) +
               " baud; the sampler stays at " + std::to_string(samplerBaud) + " baud.");
  }
  const int newBaud = MessageBaud(msg);
  const int code = SendOverallSettings(machine, msg);
  // The whole message went out at the old rate: the sampler runs at the new
  // one from now on, whether or not this port could follow.
  if (newBaud != samplerBaud && (code == kSettingsSent || code == kSettingsPortNotMoved)) {
    fe.LogLine(machine.MidiLine() ? RateKeptOnMidiLineText(newBaud, machine.Baud())
                                  : "the sampler now runs at " + std::to_string(newBaud) + " baud" +
                                        (code == kSettingsSent ? ", and this port with it." : "."));
    if (options.onSamplerBaudMoved) {
      options.onSamplerBaudMoved(newBaud);
    }
  }
  if (code != kSettingsSent) {
    fe.LogLine(SendOverallSettingsErrorText(code, newBaud));
    return false;
  }
  const int read = machine.LoadOverallSettingsToTempArray();
  if (read != 0) {
    const std::string reason = machine.TakeExceptionText();
    fe.LogLine(LoadOverallSettingsErrorText(read, machine) + (reason.empty() ? "" : " " + reason));
    fe.LogLine("the overall settings were sent, but could not be read back to confirm them.");
    return false;
  }
  OverallSettings sent;
  OverallSettings held;
  FromArray(msg, sent);
  FromArray(ConstOverallSettingsMessage(machine.Received().data(), kOverallSettingsLength), held);
  if (sent != held) {
    fe.LogLine("the overall settings were sent, but the sampler does not hold them.");
    return false;
  }
  fe.LogLine("overall settings sent, and read back the same.");
  return true;
}

// For each sample of the backup, the number of the sampler's sample of the
// same name that it replaces, or nothing when it is added as a new sample.
// Each of the sampler's samples is replaced once at most, so that two of the
// backup's samples of one name arrive as two samples.
std::vector<std::optional<int>> ReplacedSamples(const std::vector<RestoreSample>& samples,
                                                const std::vector<NamedIndex>& held) {
  std::map<std::string, std::vector<int>> byName;
  for (const NamedIndex& entry : held) {
    byName[entry.name].push_back(entry.index);
  }
  for (auto& [name, numbers] : byName) {
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
  }
  std::vector<std::optional<int>> replaced;
  for (const RestoreSample& sample : samples) {
    auto it = byName.find(sample.arrivalName);
    if (it == byName.end() || it->second.empty()) {
      replaced.emplace_back();
    } else {
      replaced.emplace_back(it->second.back());
      it->second.pop_back();
    }
  }
  return replaced;
}

// The sampler's programs that a restore of `count` programs leaves alone:
// the programs are sent as numbers 0 to count - 1.
std::vector<NamedIndex> ProgramsKept(const std::vector<NamedIndex>& held, std::size_t count) {
  std::vector<NamedIndex> kept;
  for (const NamedIndex& program : held) {
    if (program.index >= static_cast<int>(count)) {
      kept.push_back(program);
    }
  }
  return kept;
}

std::vector<std::string> ProgramList(const std::vector<NamedIndex>& programs) {
  std::vector<std::string> list;
  for (const NamedIndex& program : programs) {
    list.push_back(Named("program", program.index, program.name));
  }
  return list;
}

static std::string NumbersText(std::size_t count) {
  if (count <= 2) {
    return count == 1 ? "program 0" : "programs 0 and 1";
  }
  return "programs 0 to " + std::to_string(count - 1);
}

// Reads the catalog into `held`; false after logging why not. A port that
// fails is reported like a catalog that does not come.
bool ReadCatalog(Machine& machine, SamplerContents& held) {
  Frontend& fe = machine.frontend();
  try {
    auto busy = BusyScope::TryEnter(machine);
    if (!busy) {
      return false;
    }
    Catalog catalog;
    const int code = machine.GetCatalog(false, true, catalog);
    if (code != 0) {
      machine.LogCatalogError(code);
      return false;
    }
    held.samples = std::move(catalog.samples);
    held.programs = std::move(catalog.programs);
  } catch (const std::exception& e) {
    fe.LogLine(e.what());
    return false;
  }
  return true;
}

// What the sampler should hold after the restore and does not: each sample of
// the backup by name and length (two of one name are two samples), and each
// program under its number. Nothing when it all is there; the header of each
// sample of a restored name is read for its length.
std::vector<std::string> NotHeld(Machine& machine, const std::vector<RestoreSample>& samples,
                                 const std::vector<std::string>& programs,
                                 const SamplerContents& now) {
  std::vector<std::string> absent;
  std::map<std::string, std::multiset<uint32_t>> lengthsByName;
  for (const NamedIndex& entry : now.samples) {
    lengthsByName[entry.name];
  }
  std::set<std::string> read;
  for (const RestoreSample& sample : samples) {
    auto it = lengthsByName.find(sample.arrivalName);
    if (it != lengthsByName.end() && read.insert(sample.arrivalName).second) {
      for (const NamedIndex& entry : now.samples) {
        if (entry.name != sample.arrivalName) {
          continue;
        }
        if (machine.LoadSampParmsToTempArray(entry.index) != 0) {
          machine.TakeExceptionText();
          continue;
        }
        SampParms rec;
        SampParmsFromArray(ConstSampleHeaderMessage(machine.Received().data(), kSampleHeaderLength),
                           rec);
        it->second.insert(rec.length);
      }
    }
    const uint32_t length = LengthOnSampler(sample.length);
    if (it == lengthsByName.end() || !it->second.contains(length)) {
      absent.push_back("sample \"" + sample.arrivalName + "\" of " + std::to_string(length) +
                       " words");
    } else {
      it->second.erase(it->second.find(length));
    }
  }
  for (std::size_t i = 0; i < programs.size(); ++i) {
    const auto number = static_cast<int>(i);
    const bool there = std::any_of(now.programs.begin(), now.programs.end(), [&](const auto& p) {
      return p.index == number && p.name == programs[i];
    });
    if (!there) {
      absent.push_back(Named("program", number, programs[i]));
    }
  }
  return absent;
}

std::optional<CheckedBackup> CheckBackup(const fs::path& folder, const RestoreParts& parts,
                                         Frontend& fe, std::string* refusal) {
  // The message that says why the backup is refused, also for the caller.
  const auto refuse = [&](const std::string& text) {
    fe.ShowMessage(text);
    if (refusal != nullptr) {
      *refusal = text;
    }
  };
  const fs::path manifestPath = folder / kManifestFileName;
  std::vector<uint8_t> text;
  if (const std::error_code ec = ReadRegularFile(manifestPath, kMaxManifestBytes, text)) {
    if (ec == std::errc::no_such_file_or_directory) {
      refuse(Quoted(folder) + " holds no backup (it has no " + kManifestFileName +
             "). Nothing was sent.");
    } else {
      refuse("The backup in " + Quoted(folder) + " cannot be read: " +
             DescribeFileError(ec, manifestPath, FileStep::kRead) + " Nothing was sent.");
    }
    return std::nullopt;
  }
  std::string error;
  std::optional<Manifest> manifest =
      ParseManifest({reinterpret_cast<const char*>(text.data()), text.size()}, error);
  // A manifest made or changed by hand may name more than a sampler can hold;
  // a restore of it would only fail part-way when the numbers run out.
  if (manifest && manifest->samples.size() > static_cast<std::size_t>(kCatalogRows)) {
    error = "the manifest names " + std::to_string(manifest->samples.size()) +
            " samples, more than the " + std::to_string(kCatalogRows) + " a sampler holds";
    manifest.reset();
  } else if (manifest && manifest->programNames.size() > static_cast<std::size_t>(kCatalogRows)) {
    error = "the manifest names " + std::to_string(manifest->programNames.size()) +
            " programs, more than the " + std::to_string(kCatalogRows) + " a sampler holds";
    manifest.reset();
  }
  if (!manifest) {
    refuse("The backup in " + Quoted(folder) + " cannot be read: " + error + ". Nothing was sent.");
    return std::nullopt;
  }

  std::vector<std::string> lacking;
  std::vector<const BackupFile*> files;
  if (parts.samples) {
    for (const ManifestSample& sample : manifest->samples) {
      if (sample.empty) {
        continue;  // it has no file
      }
      if (!sample.file.present) {
        lacking.push_back(Named("sample", sample.number, sample.name));
      }
      files.push_back(&sample.file);
    }
  }
  if (parts.programs && manifest->programs) {
    if (!manifest->programs->present) {
      lacking.push_back("the programs");
    }
    files.push_back(&*manifest->programs);
  }
  if (parts.settings) {
    if (!manifest->settings.present) {
      lacking.push_back("the overall settings");
    }
    files.push_back(&manifest->settings);
  }
  if (!lacking.empty()) {
    refuse("The backup in " + Quoted(folder) + " is incomplete: it lacks " + JoinList(lacking) +
           ". Nothing was sent.");
    return std::nullopt;
  }
  std::vector<std::string> damaged;
  const auto note = [&](std::string problem) {
    fe.LogLine(problem + ".");
    damaged.push_back(std::move(problem));
  };
  for (const BackupFile* file : files) {
    if (std::string problem = CheckBackupFile(folder, *file); !problem.empty()) {
      note(std::move(problem));
    }
  }

  // A file can hold the size and checksum the manifest gives and still be no
  // file its send can read (a manifest rewritten to match it, a backup made
  // by hand): each goes through the reader of its send now, so that a restore
  // never stops part-way at a file it could have refused before the first
  // byte went out.
  CheckedBackup checked;
  if (damaged.empty()) {
    const auto unreadable = [&](const BackupFile& file, const std::string& why) {
      note(Quoted(folder / file.file) + " cannot be sent: " + why);
    };
    if (parts.samples) {
      for (const ManifestSample& entry : manifest->samples) {
        if (entry.empty) {
          checked.emptySamples.push_back(Named("sample", entry.number, entry.name));
          continue;
        }
        RestoreSample sample{entry.number, entry.name, {}, 0, folder / entry.file.file};
        std::string why;
        switch (CheckSampleFile(sample.path, entry.name, sample, why)) {
          case SampleFileCheck::kSendable:
            checked.samples.push_back(std::move(sample));
            break;
          case SampleFileCheck::kEmpty:
            checked.emptySamples.push_back(Named("sample", entry.number, entry.name));
            break;
          case SampleFileCheck::kRefused:
            unreadable(entry.file, why);
            break;
        }
      }
    }
    if (parts.programs && manifest->programs) {
      const std::string why =
          CheckProgramsFile(folder / manifest->programs->file, checked.programNames);
      if (!why.empty()) {
        unreadable(*manifest->programs, why);
      } else if (checked.programNames.size() != manifest->programNames.size()) {
        unreadable(*manifest->programs,
                   "it holds " + Plural(checked.programNames.size(), "program", "programs") +
                       ", not the " + std::to_string(manifest->programNames.size()) +
                       " the manifest names");
      }
    }
    if (parts.settings) {
      std::array<uint8_t, kOverallSettingsLength> msg{};
      if (const std::string why = ReadSettingsFile(folder / manifest->settings.file, msg);
          !why.empty()) {
        unreadable(manifest->settings, why);
      }
    }
  }
  if (!damaged.empty()) {
    refuse("The backup in " + Quoted(folder) + " is damaged: " + damaged.front() +
           (damaged.size() > 1
                ? " (and " + std::to_string(damaged.size() - 1) + " more, listed in the log)"
                : "") +
           ". Nothing was sent.");
    return std::nullopt;
  }
  checked.manifest = std::move(*manifest);
  return checked;
}

std::vector<std::string> DescribeRestore(const CheckedBackup& backup, const RestoreParts& parts,
                                         bool withBaud, const SamplerContents& held) {
  std::vector<std::string> lines;
  if (parts.samples) {
    for (const std::string& sample : backup.emptySamples) {
      lines.push_back(sample + " holds no words: it is not restored.");
    }
  }
  if (parts.samples && !backup.samples.empty()) {
    const std::vector<std::optional<int>> replaced = ReplacedSamples(backup.samples, held.samples);
    std::vector<std::string> inPlaceOf;
    std::set<int> replacedNumbers;
    for (const std::optional<int>& number : replaced) {
      if (number) {
        replacedNumbers.insert(*number);
        const auto it = std::find_if(held.samples.begin(), held.samples.end(),
                                     [&](const NamedIndex& s) { return s.index == *number; });
        inPlaceOf.push_back(Named("sample", *number, it->name));
      }
    }
    const std::size_t added = backup.samples.size() - inPlaceOf.size();
    std::string line = "each of the backup's " +
                       Plural(backup.samples.size(), "sample", "samples") +
                       " arrives as a sample of its own: ";
    if (!inPlaceOf.empty()) {
      line += std::to_string(inPlaceOf.size()) +
              (inPlaceOf.size() == 1 ? " replaces the sampler's " : " replace the sampler's ") +
              JoinList(inPlaceOf) + " (the same " + (inPlaceOf.size() == 1 ? "name" : "names") +
              ")" + (added > 0 ? ", " : "");
    }
    if (added > 0) {
      line += std::to_string(added) + " as new " + (added == 1 ? "sample" : "samples");
    }
    lines.push_back(line + ".");
    std::map<std::string, std::size_t> perName;
    for (const RestoreSample& sample : backup.samples) {
      ++perName[sample.arrivalName];
      if (sample.arrivalName != sample.name) {
        lines.push_back(Named("sample", sample.number, sample.name) + " arrives named \"" +
                        sample.arrivalName + "\".");
      }
    }
    for (const auto& [name, count] : perName) {
      if (count > 1) {
        lines.push_back("the backup holds " + std::to_string(count) + " samples named \"" + name +
                        "\": each arrives as a sample of its own.");
      }
    }
    const std::size_t others = held.samples.size() - replacedNumbers.size();
    if (others > 0) {
      lines.push_back("the sampler keeps its " + Plural(others, "other sample", "other samples") +
                      ".");
    }
  }
  if (parts.programs && backup.programNames.empty() && !held.programs.empty()) {
    lines.push_back("the backup holds no programs: the sampler keeps its " +
                    Plural(held.programs.size(), "program", "programs") + ".");
  }
  if (parts.programs && !backup.programNames.empty()) {
    const std::size_t count = backup.programNames.size();
    std::vector<NamedIndex> overwritten;
    for (const NamedIndex& program : held.programs) {
      if (program.index < static_cast<int>(count)) {
        overwritten.push_back(program);
      }
    }
    std::string line = "the backup's " + Plural(count, "program is", "programs are") + " sent as " +
                       NumbersText(count);
    line += overwritten.empty() ? "" : ", over the sampler's " + JoinList(ProgramList(overwritten));
    lines.push_back(line + ".");
    const std::vector<NamedIndex> kept = ProgramsKept(held.programs, count);
    if (!kept.empty()) {
      lines.push_back("the sampler keeps " + JoinList(ProgramList(kept)) + " as " +
                      (kept.size() == 1 ? "it is" : "they are") + ".");
    }
  }
  if (parts.settings) {
    lines.push_back(withBaud ? "the overall settings are sent with the backup's baud rate."
                             : "the overall settings are sent; the sampler keeps its baud rate.");
  }
  return lines;
}

}  // namespace s9
