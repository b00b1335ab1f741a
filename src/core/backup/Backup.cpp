// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backup/Backup.h"

#include <algorithm>
#include <functional>
#include <map>
#include <system_error>

#include "core/io/File.h"
#include "core/io/FileLimits.h"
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

// With ReceiveOptions::write16BitWavs a backup also saves each sample as a 16-bit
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

// The words of each sample, from its header, to weigh it for the time left
// and to tell a sample that holds none. Nothing when the header does not
// come: the receive itself will say what is wrong.
std::optional<uint32_t> SampleWords(Machine& machine, int index) {
  if (machine.LoadSampParmsToTempArray(index) != 0) {
    machine.TakeExceptionText();
    return std::nullopt;
  }
  SampParms rec;
  SampParmsFromArray(ConstSampleHeaderMessage(machine.Received().data(), kSampleHeaderLength), rec);
  return rec.length;
}

// The tag a folder beside the chosen one takes while a new backup is made in
// it, and how many such names are tried.
constexpr char kStagingTag[] = ".new-backup";
constexpr int kStagingNames = 100;

// A folder that holds files gets its new backup in a folder of its own beside
// it, created here ("<folder>.new-backup", or "-2", "-3"... when that name is
// taken: nothing that is there is ever used or removed), so that what the
// folder holds stays as it was until the new backup is whole. Beside the
// folder a link leads to, so that the files move into it by renaming.
std::optional<fs::path> CreateStagingFolder(const fs::path& folder, std::string& error) {
  std::error_code ec;
  fs::path real = fs::canonical(folder, ec);
  if (ec) {
    error = DescribeFileError(ec, folder, FileStep::kRead);
    return std::nullopt;
  }
  const fs::path parent = real.parent_path();
  const std::string name = real.filename().string() + kStagingTag;
  for (int n = 1; n <= kStagingNames; ++n) {
    const fs::path candidate = parent / (n == 1 ? name : name + "-" + std::to_string(n));
    if (fs::create_directory(candidate, ec)) {
      return candidate;
    }
    // A folder of that name leaves no error, a file of that name does: both
    // are passed over.
    if (ec && ec != std::errc::file_exists) {
      error = DescribeFileError(ec, candidate, FileStep::kCreate);
      return std::nullopt;
    }
  }
  error = "no free name for a folder beside " + Quoted(real) + " (" + Quoted(name) + " to \"-" +
          std::to_string(kStagingNames) + "\" are all taken).";
  return std::nullopt;
}

// Moves every file of the whole new backup from the folder beside into the
// folder, over the files of the same names, the manifest last, and removes the
// folder beside (which is then empty). Every name is checked first, as any
// command checks its target: a device, pipe, socket or folder of that name
// is never replaced, and then nothing moves. A file is renamed into place,
// which cannot fail for one file and not for the others (all go between the
// same two folders); a link is written through, as every writer does, and
// stays a link. Every thing that stands in the way is told in a line.
enum class Moved {
  kAll,
  kNone,  // the folder is as it was
  kPart,  // a file could not be moved after others were (a disk that failed)
};
Moved MoveIntoPlace(Frontend& fe, const fs::path& staging, const fs::path& folder) {
  std::error_code ec;
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(staging, ec)) {
    if (entry.path().filename() != kManifestFileName) {
      names.push_back(entry.path().filename().string());
    }
  }
  if (ec) {
    fe.LogLine(DescribeFileError(ec, staging, FileStep::kRead));
    return Moved::kNone;
  }
  std::sort(names.begin(), names.end());
  names.push_back(kManifestFileName);
  bool clear = true;
  for (const std::string& name : names) {
    if (const std::error_code problem = CheckWriteTarget(folder / name, ExistingFile::kReplace)) {
      fe.LogLine(DescribeFileError(problem, folder / name, FileStep::kWrite));
      clear = false;
    }
  }
  if (!clear) {
    return Moved::kNone;
  }
  bool first = true;
  for (const std::string& name : names) {
    const Moved failed = first ? Moved::kNone : Moved::kPart;
    first = false;
    const fs::path from = staging / name;
    const fs::path to = folder / name;
    if (fs::is_symlink(fs::symlink_status(to, ec))) {
      std::vector<uint8_t> bytes;
      if (const std::error_code read = ReadRegularFile(from, kMaxWavFileBytes, bytes)) {
        fe.LogLine(DescribeFileError(read, from, FileStep::kRead));
        return failed;
      }
      if (const std::string error = WriteFileAtomically(to, bytes, ExistingFile::kReplace);
          !error.empty()) {
        fe.LogLine(error);
        return failed;
      }
      fs::remove(from, ec);
    } else {
      fs::rename(from, to, ec);
      if (ec) {
        fe.LogLine(DescribeFileError(ec, to, FileStep::kWrite));
        return failed;
      }
    }
  }
  fs::remove(staging, ec);
  return Moved::kAll;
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

bool HoldsWholeBackup(const fs::path& folder) {
  std::vector<uint8_t> text;
  if (ReadRegularFile(folder / kManifestFileName, kMaxManifestBytes, text)) {
    return false;
  }
  std::string error;
  const std::optional<Manifest> manifest =
      ParseManifest({reinterpret_cast<const char*>(text.data()), text.size()}, error);
  return manifest && manifest->Complete();
}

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
  Catalog held;
  const int catalog = machine.GetCatalog(false, false, held);
  if (catalog != 0) {
    machine.LogCatalogError(catalog);
    fe.LogLine("nothing was backed up: the sampler's catalog could not be read.");
    return BackupResult::kFailed;
  }
  const std::vector<NamedIndex>& samples = held.samples;
  const std::vector<NamedIndex>& programs = held.programs;
  fe.LogLine("the sampler holds " + Plural(samples.size(), "sample", "samples") + " and " +
             Plural(programs.size(), "program", "programs") + ".");
  NoteSharedNames(fe, samples);

  Manifest manifest;
  manifest.date = options.date;
  std::vector<uint64_t> sampleWords;
  for (const NamedIndex& sample : samples) {
    const std::optional<uint32_t> words = SampleWords(machine, sample.index);
    // A sample of no words (a send cut short right after its dump header
    // leaves one) has nothing to receive and nothing a restore could send:
    // the manifest names it, and the rest is backed up.
    manifest.samples.push_back({sample.index, sample.name, {}, words && *words == 0});
    sampleWords.push_back(words.value_or(0));
    if (machine.StopRequested()) {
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

  // The folder the files arrive in: the chosen one when it is new or empty,
  // else one beside it.
  const BackupFolder chosen = InspectBackupFolder(options.folder);
  const bool heldWhole = chosen == BackupFolder::kHoldsBackup && HoldsWholeBackup(options.folder);
  std::optional<fs::path> staging;
  std::error_code ec;
  if (chosen == BackupFolder::kHoldsBackup || chosen == BackupFolder::kHoldsOther) {
    std::string error;
    staging = CreateStagingFolder(options.folder, error);
    if (!staging) {
      fe.ShowMessage("The new backup cannot be made beside " + Quoted(options.folder) + ": " +
                     error + " Nothing was received; the folder is as it was.");
      return BackupResult::kRefused;
    }
  } else if (fs::create_directories(options.folder, ec); ec) {
    // A link to nothing stands in the way; it is not followed into a new
    // folder somewhere the user did not name, as no writer follows one.
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(options.folder, ignored))) {
      ec = MakeError(FileErrc::kBrokenLink);
    }
    fe.ShowMessage("The backup cannot be written into " + Quoted(options.folder) + ": " +
                   DescribeFileError(ec, options.folder, FileStep::kCreate) +
                   " Nothing was received.");
    return BackupResult::kRefused;
  }
  const fs::path work = staging.value_or(options.folder);
  const fs::path manifestPath = work / kManifestFileName;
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
    fe.ShowMessage("The backup cannot be written into " + Quoted(work) + ".");
    if (staging) {
      fs::remove(*staging, ec);
    }
    return BackupResult::kRefused;
  }

  // The files arrive in a folder that held none of them.
  constexpr ExistingFile kExisting = ExistingFile::kRefuse;
  std::vector<Item> items;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (manifest.samples[i].empty) {
      continue;
    }
    const NamedIndex sample = samples[i];
    const std::string name = SampleFileName(sample.index, sample.name);
    items.push_back({"sample " + std::to_string(sample.index) + " \"" + sample.name + "\"",
                     SampleLineBytes(sampleWords[i]),
                     [&machine, &work, &options, name, sample] {
                       const int result = GetSample(machine, work / name, sample.index, kExisting,
                                                    options.receive);
                       if (result < 0) {
                         return BackupFile{};
                       }
                       if (options.receive.write16BitWavs) {
                         SaveWavCopy(machine.frontend(), work / name, kExisting);
                       }
                       return Describe(work, name);
                     },
                     &manifest.samples[i].file});
  }
  if (manifest.programs) {
    items.push_back({"the programs", programs.size() * kEstimatedProgramBytes,
                     [&machine, &work] {
                       const int result = GetPrograms(machine, work / kProgramsFileName, kExisting);
                       return result < 1 ? BackupFile{} : Describe(work, kProgramsFileName);
                     },
                     &*manifest.programs});
  }
  items.push_back({"the overall settings", kRequestLength + kOverallSettingsLength,
                   [&machine, &work, &fe] {
                     const int code = machine.LoadOverallSettingsToTempArray();
                     if (code != 0) {
                       const std::string reason = machine.TakeExceptionText();
                       fe.LogLine(LoadOverallSettingsErrorText(code, machine.Baud()) +
                                  (reason.empty() ? "" : " " + reason));
                       return BackupFile{};
                     }
                     const std::string error =
                         WriteFileAtomically(work / kSettingsFileName,
                                             {machine.Received().data(), kOverallSettingsLength},
                                             ExistingFile::kReplace);
                     if (!error.empty()) {
                       fe.LogLine(error);
                       return BackupFile{};
                     }
                     return Describe(work, kSettingsFileName);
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
    if (!item.entry->present && !machine.StopRequested()) {
      fe.LogLine("trying " + item.what + " once more...");
      *item.entry = item.receive();
    }
    stopped = machine.StopRequested();
    if (!writeManifest()) {
      fe.LogLine("the manifest could not be written: the backup stops here.");
      break;
    }
    // A sampler that has gone away would fail every item, each after its
    // timeouts: one look at the catalog tells.
    Catalog again;
    if (!item.entry->present && !stopped && machine.GetCatalog(false, true, again) != 0) {
      fe.LogLine("the sampler no longer answers: the backup stops here.");
      break;
    }
  }

  const std::vector<std::string> missing = manifest.MissingItems();
  const std::vector<std::string> empty = manifest.EmptySamples();
  const std::size_t received = samples.size() - empty.size();
  const auto tellEmpty = [&] {
    for (const std::string& sample : empty) {
      fe.LogLine(sample + " holds no words: not backed up");
    }
  };
  if (missing.empty()) {
    const Moved moved = staging ? MoveIntoPlace(fe, *staging, options.folder) : Moved::kAll;
    if (moved == Moved::kNone) {
      fe.LogLine("the new backup is whole in " + Quoted(*staging) +
                 ", but it cannot take the place of the files in " + Quoted(options.folder) +
                 ", which are as they were: restore it from where it is, or move what stands "
                 "in its way and back up again.");
      return BackupResult::kIncomplete;
    }
    if (moved == Moved::kPart) {
      fe.LogLine("the new backup was cut short while it moved from " + Quoted(*staging) + " into " +
                 Quoted(options.folder) +
                 ": some of its files are in each, and neither folder holds a whole backup; back "
                 "up again.");
      return BackupResult::kIncomplete;
    }
    tellEmpty();
    fe.LogLine("backup complete: " + Plural(received, "sample", "samples") + ", " +
               Plural(programs.size(), "program", "programs") + " and the overall settings in " +
               Quoted(options.folder) + ".");
    return BackupResult::kComplete;
  }
  fe.LogLine("not backed up:");
  for (const std::string& what : missing) {
    fe.LogLine("  " + what);
  }
  tellEmpty();
  // A folder that held files still holds them as they were; what arrived is
  // beside it.
  const std::string kept =
      !staging
          ? "what arrived is in " + Quoted(options.folder) +
                ", and its manifest says the backup is incomplete."
          : std::string(chosen == BackupFolder::kHoldsBackup
                            ? "the earlier backup in " + Quoted(options.folder) + " is as it was" +
                                  (heldWhole ? ", and restores as before" : "")
                            : "the files in " + Quoted(options.folder) + " are as they were") +
                "; what arrived is in " + Quoted(*staging) +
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
