// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/backup/Backup.h"

#include <algorithm>
#include <functional>
#include <map>
#include <system_error>

#include "core/formats/WavExport.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/SampParms.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/transfer/SampleDump.h"

namespace s9 {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

}  // namespace

// The size and checksum of a file that has just arrived.
BackupFile DescribeArrivedFile(const fs::path& folder, const std::string& name) {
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

namespace {

// The tag a folder beside the chosen one takes while a new backup is made in
// it, and how many such names are tried.
constexpr char kStagingTag[] = ".new-backup";
constexpr int kStagingNames = 100;

}  // namespace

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

std::string FolderRefusal(const BackupOptions& options) {
  const std::string folder = Quoted(options.folder);
  switch (InspectBackupFolder(options.folder)) {
    case BackupFolder::kNew:
      return {};
    case BackupFolder::kNotAFolder:
      return folder + " is a file, not a folder: choose a folder for the backup.";
    case BackupFolder::kHoldsBackup:
      return options.overwrite ? std::string()
                               : folder +
                                     " already holds a backup, which is left as it is: choose "
                                     "another folder" +
                                     options.overwriteHint + ".";
    case BackupFolder::kHoldsOther:
      return options.overwrite ? std::string()
                               : folder + " holds other files: choose an empty or a new folder" +
                                     options.overwriteHint + ".";
  }
  return {};
}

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

}  // namespace s9
