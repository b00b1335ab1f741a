// Putting a backup back into the sampler.
#include <algorithm>
#include <array>
#include <functional>

#include "core/backup/Backup.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/AkiFile.h"
#include "core/sample/SampleSend.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9 {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

// A restore sends exactly what was backed up: every sample renamed to its
// name and with its full header, at the width it was stored. The user's own
// choices for sending files come back afterwards.
class ExactSendOptions {
 public:
  explicit ExactSendOptions(Machine& machine)
      : machine_(machine), autoRename_(machine.AutoRename), as12Bits_(machine.SendAs12Bits) {
    machine.AutoRename = true;
    machine.SendAs12Bits = false;
  }
  ~ExactSendOptions() {
    machine_.AutoRename = autoRename_;
    machine_.SendAs12Bits = as12Bits_;
  }
  ExactSendOptions(const ExactSendOptions&) = delete;
  ExactSendOptions& operator=(const ExactSendOptions&) = delete;

 private:
  Machine& machine_;
  bool autoRename_;
  bool as12Bits_;
};

struct Item {
  std::string what;
  uint64_t lineBytes = 0;
  std::function<bool()> send;
};

// Sends the settings message of the backup. Unless the backup's rate is
// wanted too, the message carries the rate the sampler runs at now, so that
// the line stays up.
bool SendSettings(Machine& machine, const fs::path& path, bool withBaud) {
  Frontend& fe = machine.frontend();
  auto busy = BusyScope::TryEnter(machine);
  if (!busy) {
    return false;
  }
  // The guard has cleared any stop request: one that is still pending (a
  // signal) is made again.
  fe.ProcessEvents();
  std::vector<uint8_t> bytes;
  if (ReadRegularFile(path, kMaxSettingsFileBytes, bytes) ||
      bytes.size() != kOverallSettingsLength) {
    fe.LogLine("the settings file " + Quoted(path) + " cannot be read.");
    return false;
  }
  std::array<uint8_t, kOverallSettingsLength> msg{};
  std::copy(bytes.begin(), bytes.end(), msg.begin());
  const int backupBaud = MessageBaud(msg);
  if (!withBaud && backupBaud != machine.Baud) {
    OverallSettings rec;
    FromArray(msg, rec);
    rec.baudRate = static_cast<uint32_t>(machine.Baud);
    ToArray(rec, msg);
    fe.LogLine("the backup's settings are for " + std::to_string(backupBaud) +
               " baud; the sampler stays at " + std::to_string(machine.Baud) + " baud.");
  }
  const int newBaud = MessageBaud(msg);
  const int code = SendOverallSettings(machine, msg);
  if (code != kSettingsSent) {
    fe.LogLine(SendOverallSettingsErrorText(code, newBaud));
    return false;
  }
  fe.LogLine("overall settings sent.");
  return true;
}

// The names the catalog should list after the restore and does not.
std::vector<std::string> NamesNotArrived(Machine& machine, const std::vector<std::string>& samples,
                                         const std::vector<std::string>& programs) {
  std::vector<std::string> absent;
  const auto check = [&absent](const std::vector<NamedIndex>& listed,
                               const std::vector<std::string>& wanted, const char* kind) {
    for (const std::string& name : wanted) {
      const bool there = std::any_of(listed.begin(), listed.end(),
                                     [&](const NamedIndex& entry) { return entry.name == name; });
      if (!there) {
        absent.push_back(std::string(kind) + " \"" + name + "\"");
      }
    }
  };
  check(machine.GetSampleNameList(), samples, "sample");
  check(machine.GetProgramNameList(), programs, "program");
  return absent;
}

}  // namespace

std::optional<Manifest> CheckBackup(const fs::path& folder, const RestoreParts& parts,
                                    Frontend& fe) {
  const fs::path manifestPath = folder / kManifestFileName;
  std::vector<uint8_t> text;
  if (const std::error_code ec = ReadRegularFile(manifestPath, kMaxManifestBytes, text)) {
    // Only a regular file of a manifest's size is read: a link to an endless
    // device must not grow the memory until it runs out.
    fe.ShowMessage(ec == std::errc::no_such_file_or_directory
                       ? Quoted(folder) + " holds no backup (it has no " + kManifestFileName +
                             "). Nothing was sent."
                       : DescribeFileError(ec, manifestPath, FileStep::kRead) +
                             " Nothing was sent.");
    return std::nullopt;
  }
  std::string error;
  std::optional<Manifest> manifest =
      ParseManifest({reinterpret_cast<const char*>(text.data()), text.size()}, error);
  if (!manifest) {
    fe.ShowMessage("The backup in " + Quoted(folder) + " cannot be read: " + error +
                   ". Nothing was sent.");
    return std::nullopt;
  }

  std::vector<std::string> lacking;
  std::vector<const BackupFile*> files;
  if (parts.samples) {
    for (const ManifestSample& sample : manifest->samples) {
      if (!sample.file.present) {
        lacking.push_back("sample " + std::to_string(sample.number) + " \"" + sample.name + "\"");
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
    fe.ShowMessage("The backup in " + Quoted(folder) + " is incomplete: it lacks " +
                   JoinList(lacking) + ". Nothing was sent.");
    return std::nullopt;
  }
  std::vector<std::string> damaged;
  for (const BackupFile* file : files) {
    if (std::string problem = CheckBackupFile(folder, *file); !problem.empty()) {
      fe.LogLine(problem + ".");
      damaged.push_back(std::move(problem));
    }
  }
  if (!damaged.empty()) {
    fe.ShowMessage("The backup in " + Quoted(folder) + " is damaged: " + damaged.front() +
                   (damaged.size() > 1 ? " (and " + std::to_string(damaged.size() - 1) +
                                             " more, listed in the log)"
                                       : "") +
                   ". Nothing was sent.");
    return std::nullopt;
  }
  return manifest;
}

RestoreResult RestoreSampler(Machine& machine, const RestoreOptions& options) {
  Frontend& fe = machine.frontend();
  if (machine.IsBusy()) {
    return RestoreResult::kRefused;
  }
  const std::optional<Manifest> manifest = CheckBackup(options.folder, options.parts, fe);
  if (!manifest) {
    return RestoreResult::kRefused;
  }
  fe.LogLine("the backup of " + manifest->date + " in " + Quoted(options.folder) +
             " is whole: every file has its size and checksum.");
  const ExactSendOptions exact(machine);

  std::vector<Item> items;
  std::vector<std::string> sampleNames;
  std::vector<std::string> programNames;
  if (options.parts.samples) {
    for (const ManifestSample& sample : manifest->samples) {
      const fs::path path = options.folder / sample.file.file;
      const uint64_t storedBytes =
          sample.file.size > kAkiHeaderLength ? sample.file.size - kAkiHeaderLength : 0;
      // At most two bytes a word in the file.
      items.push_back({"sample " + std::to_string(sample.number) + " \"" + sample.name + "\"",
                       SampleLineBytes(storedBytes / 2), [&machine, path] {
                         std::string why;
                         if (PutSample(machine, path, &why)) {
                           return true;
                         }
                         machine.frontend().LogLine("not sent: " + why + ".");
                         return false;
                       }});
      sampleNames.push_back(sample.name);
    }
  }
  if (options.parts.programs && manifest->programs) {
    const fs::path path = options.folder / manifest->programs->file;
    items.push_back({"the programs", manifest->programs->size,
                     [&machine, path] { return SendPrgFile(machine, path); }});
    for (const ManifestProgram& program : manifest->programNames) {
      programNames.push_back(program.name);
    }
  }
  if (options.parts.settings) {
    const fs::path path = options.folder / manifest->settings.file;
    items.push_back({"the overall settings", kOverallSettingsLength, [&machine, path, &options] {
                       return SendSettings(machine, path, options.withBaud);
                     }});
  }

  ItemProgressLog progress(machine, "restoring", options.onItem);
  std::vector<uint64_t> weights;
  for (const Item& item : items) {
    weights.push_back(item.lineBytes);
  }
  progress.Plan(std::move(weights));
  std::vector<std::string> notSent;
  bool stopped = false;
  bool lineLost = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (stopped || lineLost) {
      notSent.push_back(item.what);
      continue;
    }
    progress.Begin(i, item.what);
    bool sent = item.send();
    if (!sent && !machine.UserAbort) {
      fe.LogLine("trying " + item.what + " once more...");
      sent = item.send();
    }
    // Each send is a command of its own, which clears a stop request as it
    // starts; one made while this item finished must still end the restore.
    stopped = machine.UserAbort;
    if (!sent) {
      notSent.push_back(item.what);
      if (!stopped) {
        auto busy = BusyScope::TryEnter(machine);
        lineLost = !busy || machine.GetCatalog(false, true) != 0;
        if (lineLost) {
          fe.LogLine("the sampler no longer answers: the restore stops here.");
        }
      }
    }
  }

  if (stopped) {
    fe.LogLine("restore stopped by the user; not sent: " + JoinList(notSent) + ".");
    return RestoreResult::kStopped;
  }
  if (!notSent.empty()) {
    fe.LogLine("the restore is incomplete; not sent: " + JoinList(notSent) + ".");
    return RestoreResult::kFailed;
  }
  if (!sampleNames.empty() || !programNames.empty()) {
    auto busy = BusyScope::TryEnter(machine);
    const int catalog = busy ? machine.GetCatalog(false, true) : -1;
    if (catalog != 0) {
      machine.LogCatalogError(catalog);
      fe.LogLine("everything was sent, but the catalog could not be read back to confirm it.");
      return RestoreResult::kFailed;
    }
    const std::vector<std::string> absent = NamesNotArrived(machine, sampleNames, programNames);
    if (!absent.empty()) {
      fe.LogLine("everything was sent, but the sampler's catalog does not list " +
                 JoinList(absent) + ".");
      return RestoreResult::kFailed;
    }
  }
  std::vector<std::string> parts;
  if (options.parts.samples) {
    parts.push_back(std::to_string(sampleNames.size()) +
                    (sampleNames.size() == 1 ? " sample" : " samples"));
  }
  if (options.parts.programs) {
    parts.push_back(std::to_string(programNames.size()) +
                    (programNames.size() == 1 ? " program" : " programs"));
  }
  if (options.parts.settings) {
    parts.push_back("the overall settings");
  }
  fe.LogLine("restore complete: " + JoinList(parts) + " sent" +
             (sampleNames.empty() && programNames.empty()
                  ? "."
                  : "; the sampler's catalog lists every name."));
  return RestoreResult::kDone;
}

}  // namespace s9
