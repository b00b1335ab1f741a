// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backup/Backup.h"

#include <algorithm>
#include <functional>
#include <map>
#include <system_error>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/SampParms.h"
#include "core/sample/SampleDump.h"
#include "core/sample/WavExport.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9 {

namespace fs = std::filesystem;

namespace {

// A program message is 225 bytes with one keygroup and grows by 140 bytes for
// each further one; a few keygroups is the common case.
constexpr uint64_t kEstimatedProgramBytes = 225 + 3 * 140;

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The size and checksum of a file that has just arrived.
BackupFile Describe(const fs::path& folder, const std::string& name) {
  BackupFile file;
  if (FileSizeAndCrc(folder / name, file.size, file.crc)) {
    return BackupFile{};
  }
  file.present = true;
  file.file = name;
  return file;
}

// With Machine::Write16BitWavs a backup also saves each sample as a 16-bit
// WAV file beside its .aki file, made from that file, for other programs to
// open. The .aki file stays the backup (a restore reads only it), so a WAV
// file that cannot be written is told and the backup goes on.
void SaveWavCopy(Frontend& fe, const fs::path& aki, ExistingFile existing) {
  const fs::path wav = fs::path(aki).replace_extension(".wav");
  const std::string error = WriteWavFromAki(aki, wav, true, existing);
  if (error.empty()) {
    fe.LogLine("16-bit WAV file for other programs: " + Quoted(wav.filename()));
  } else {
    fe.LogLine(error);
  }
}

// One item of a backup: what it is called and how it is received. `receive`
// returns the file that arrived, or one that is not present.
struct Item {
  std::string what;
  uint64_t lineBytes = 0;
  std::function<BackupFile()> receive;
  BackupFile* entry = nullptr;
};

// The words of each sample, from its header, to weigh it for the time left.
// A header that does not come is weighed as an empty sample: the receive
// itself will say what is wrong.
uint64_t SampleWords(Machine& machine, int index) {
  if (machine.LoadSampParmsToTempArray(index) != 0) {
    machine.TakeExceptionText();
    return 0;
  }
  SampParms rec;
  SampParmsFromArray(ConstSampleHeaderMessage(machine.TempArray.data(), kSampleHeaderLength), rec);
  return rec.length;
}

// The sampler tells its samples apart by number, not by name: two may have
// the same name, or no name at all (a blank one). Each is backed up into a
// file of its own (the file names start with the number), and a restore puts
// each back as a sample of its own; the user is told, as a name alone does not
// say which of them is which.
void NoteSharedNames(Frontend& fe, const std::vector<NamedIndex>& samples) {
  std::map<std::string, std::vector<std::string>> numbersByName;
  for (const NamedIndex& sample : samples) {
    numbersByName[sample.name].push_back(std::to_string(sample.index));
  }
  for (const auto& [name, numbers] : numbersByName) {
    if (numbers.size() < 2) {
      continue;
    }
    fe.LogLine("the sampler holds " + std::to_string(numbers.size()) +
               (name.empty() ? " samples with no name" : " samples named \"" + name + "\"") +
               " (numbers " + JoinList(numbers) +
               "): each is backed up in a file of its own and restored as a sample of its own" +
               (name.empty() ? ", named \"" + std::string(1, kNameReplacement) + "\"." : "."));
  }
  for (const NamedIndex& sample : samples) {
    if (sample.name.empty() && numbersByName[sample.name].size() == 1) {
      fe.LogLine("sample " + std::to_string(sample.index) +
                 " has no name: it is backed up, and a restore names it \"" +
                 std::string(1, kNameReplacement) + "\".");
    }
  }
}

bool Refuse(Frontend& fe, const std::string& text) {
  fe.ShowMessage(text);
  return false;
}

// Whether the folder may take the backup; tells the user why not.
bool FolderAccepted(Frontend& fe, const BackupOptions& options) {
  const std::string folder = Quoted(options.folder);
  switch (InspectBackupFolder(options.folder)) {
    case BackupFolder::kNew:
      return true;
    case BackupFolder::kNotAFolder:
      return Refuse(fe, folder + " is a file, not a folder: choose a folder for the backup.");
    case BackupFolder::kHoldsBackup:
      return options.overwrite || Refuse(fe, folder +
                                                 " already holds a backup, which is left as it "
                                                 "is: choose another folder" +
                                                 options.overwriteHint + ".");
    case BackupFolder::kHoldsOther:
      return options.overwrite ||
             Refuse(fe, folder + " holds other files: choose an empty or a new folder" +
                            options.overwriteHint + ".");
  }
  return false;
}

}  // namespace

BackupFolder InspectBackupFolder(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) {
    return BackupFolder::kNew;
  }
  if (!fs::is_directory(status)) {
    return BackupFolder::kNotAFolder;
  }
  if (fs::exists(folder / kManifestFileName, ec)) {
    return BackupFolder::kHoldsBackup;
  }
  return fs::directory_iterator(folder, ec) == fs::directory_iterator() ? BackupFolder::kNew
                                                                        : BackupFolder::kHoldsOther;
}

BackupResult BackupSampler(Machine& machine, const BackupOptions& options) {
  Frontend& fe = machine.frontend();
  if (!FolderAccepted(fe, options)) {
    return BackupResult::kRefused;
  }
  const int catalog = machine.GetCatalog(false, false);
  if (catalog != 0) {
    machine.LogCatalogError(catalog);
    fe.LogLine("nothing was backed up: the sampler's catalog could not be read.");
    return BackupResult::kFailed;
  }
  const std::vector<NamedIndex> samples = machine.GetSampleNameList();
  const std::vector<NamedIndex> programs = machine.GetProgramNameList();
  fe.LogLine("the sampler holds " + Plural(samples.size(), "sample", "samples") + " and " +
             Plural(programs.size(), "program", "programs") + ".");
  NoteSharedNames(fe, samples);

  Manifest manifest;
  manifest.date = options.date;
  std::vector<uint64_t> sampleWords;
  for (const NamedIndex& sample : samples) {
    manifest.samples.push_back({sample.index, sample.name, {}});
    sampleWords.push_back(SampleWords(machine, sample.index));
    if (machine.UserAbort) {
      fe.LogLine("backup stopped by the user: nothing was received.");
      return BackupResult::kStopped;
    }
  }
  if (!programs.empty()) {
    manifest.programs = BackupFile{};
    for (const NamedIndex& program : programs) {
      manifest.programNames.push_back({program.index, program.name});
    }
  }

  std::error_code ec;
  fs::create_directories(options.folder, ec);
  const fs::path manifestPath = options.folder / kManifestFileName;
  const auto writeManifest = [&] {
    const std::string text = ManifestText(manifest);
    const std::string error = WriteFileAtomically(
        manifestPath, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
        ExistingFile::kReplace);
    if (!error.empty()) {
      fe.LogLine(error);
    }
    return error.empty();
  };
  // Written first, saying that nothing has arrived yet: a backup that is cut
  // short, however, never passes for a whole one.
  if (!writeManifest()) {
    fe.ShowMessage("The backup cannot be written into " + Quoted(options.folder) + ".");
    return BackupResult::kRefused;
  }

  const ExistingFile existing = options.overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse;
  std::vector<Item> items;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const NamedIndex sample = samples[i];
    const std::string name = SampleFileName(sample.index, sample.name);
    items.push_back({"sample " + std::to_string(sample.index) + " \"" + sample.name + "\"",
                     SampleLineBytes(sampleWords[i]),
                     [&machine, &options, name, sample, existing] {
                       const int result =
                           GetSample(machine, options.folder / name, sample.index, existing);
                       if (result < 0) {
                         return BackupFile{};
                       }
                       if (machine.Write16BitWavs) {
                         SaveWavCopy(machine.frontend(), options.folder / name, existing);
                       }
                       return Describe(options.folder, name);
                     },
                     &manifest.samples[i].file});
  }
  if (manifest.programs) {
    items.push_back(
        {"the programs", programs.size() * kEstimatedProgramBytes,
         [&machine, &options, existing] {
           const int result = GetPrograms(machine, options.folder / kProgramsFileName, existing);
           return result < 1 ? BackupFile{} : Describe(options.folder, kProgramsFileName);
         },
         &*manifest.programs});
  }
  items.push_back({"the overall settings", kRequestLength + kOverallSettingsLength,
                   [&machine, &options, &fe] {
                     const int code = machine.LoadOverallSettingsToTempArray();
                     if (code != 0) {
                       const std::string reason = machine.TakeExceptionText();
                       fe.LogLine(LoadOverallSettingsErrorText(code, machine.Baud) +
                                  (reason.empty() ? "" : " " + reason));
                       return BackupFile{};
                     }
                     const std::string error =
                         WriteFileAtomically(options.folder / kSettingsFileName,
                                             {machine.TempArray.data(), kOverallSettingsLength},
                                             ExistingFile::kReplace);
                     if (!error.empty()) {
                       fe.LogLine(error);
                       return BackupFile{};
                     }
                     return Describe(options.folder, kSettingsFileName);
                   },
                   &manifest.settings});

  ItemProgressLog progress(machine, "backing up", options.onItem);
  std::vector<uint64_t> weights;
  for (const Item& item : items) {
    weights.push_back(item.lineBytes);
  }
  progress.Plan(std::move(weights));
  bool stopped = false;
  for (std::size_t i = 0; i < items.size() && !stopped; ++i) {
    Item& item = items[i];
    progress.Begin(i, item.what);
    *item.entry = item.receive();
    if (!item.entry->present && !machine.UserAbort) {
      fe.LogLine("trying " + item.what + " once more...");
      *item.entry = item.receive();
    }
    stopped = machine.UserAbort;
    if (!writeManifest()) {
      fe.LogLine("the manifest could not be written: the backup stops here.");
      break;
    }
    // A sampler that has gone away would fail every item, each after its
    // timeouts: one look at the catalog tells.
    if (!item.entry->present && !stopped && machine.GetCatalog(false, true) != 0) {
      fe.LogLine("the sampler no longer answers: the backup stops here.");
      break;
    }
  }

  const std::vector<std::string> missing = manifest.MissingItems();
  if (missing.empty()) {
    fe.LogLine("backup complete: " + Plural(samples.size(), "sample", "samples") + ", " +
               Plural(programs.size(), "program", "programs") + " and the overall settings in " +
               Quoted(options.folder) + ".");
    return BackupResult::kComplete;
  }
  fe.LogLine("not backed up:");
  for (const std::string& what : missing) {
    fe.LogLine("  " + what);
  }
  const std::string kept = "what arrived is in " + Quoted(options.folder) +
                           ", and its manifest says the backup is incomplete.";
  if (stopped) {
    fe.LogLine("backup stopped by the user: " + kept);
    return BackupResult::kStopped;
  }
  fe.LogLine("the backup is incomplete (" + Plural(missing.size(), "item", "items") +
             " missing): " + kept);
  return BackupResult::kIncomplete;
}

}  // namespace s9
