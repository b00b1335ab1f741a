// Backing up everything the sampler holds into one folder, and putting it all
// back. A sampler forgets its memory at power-off; this is the one copy of a
// musician's work that does not live on failing floppy disks.
//
// A backup folder holds every sample as a .aki file (the whole record, so
// nothing is lost), all programs in one .prg file, the overall settings
// message as it came (settings.syx) and the manifest (Manifest.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/backup/ItemProgress.h"
#include "core/backup/Manifest.h"

namespace s9 {

class Frontend;
class Machine;

// What a folder chosen for a new backup holds.
enum class BackupFolder {
  kNew,          // missing or empty: ready for a backup
  kHoldsBackup,  // a backup (a manifest) is there
  kHoldsOther,   // files that are no backup
  kNotAFolder,   // a file of that name
};
BackupFolder InspectBackupFolder(const std::filesystem::path& folder);

struct BackupOptions {
  std::filesystem::path folder;
  // Files of an earlier backup, or other files, in the folder may be replaced.
  bool overwrite = false;
  // When the backup is made, as the manifest shows it: the caller's clock.
  std::string date;
  // Added to the refusal of a folder that is not empty: how to replace it.
  std::string overwriteHint;
  ItemProgressObserver onItem;
};

enum class BackupResult {
  kComplete,
  kRefused,     // nothing was done: the folder cannot take a backup (told)
  kFailed,      // the sampler's catalog could not be had: nothing was received
  kIncomplete,  // some items did not arrive; the manifest names them
  kStopped,     // the user stopped; the manifest says the backup is incomplete
};

// Receives every sample, all programs and the overall settings into the
// folder (created when missing). Each item that fails is tried once more;
// one that fails again is named in the manifest and the summary, and the
// backup goes on with the next, unless the sampler no longer answers at all.
// What arrived always stays. The manifest is rewritten after every item, so
// that a backup cut short at any point says it is incomplete. The caller holds
// the busy guard.
BackupResult BackupSampler(Machine& machine, const BackupOptions& options);

// Which parts of a backup a restore sends.
struct RestoreParts {
  bool samples = true;
  bool programs = true;
  bool settings = true;
};

struct RestoreOptions {
  std::filesystem::path folder;
  RestoreParts parts;
  // Also send the baud rate of the backup's settings (the sampler and this
  // port then move to it); otherwise the sampler keeps its rate.
  bool withBaud = false;
  ItemProgressObserver onItem;
};

enum class RestoreResult {
  kDone,     // everything was sent and the catalog lists every name
  kRefused,  // the backup is missing, damaged or incomplete: nothing was sent (told)
  kFailed,   // something did not arrive, or a name is not in the catalog afterwards
  kStopped,  // the user stopped
};

// Reads the manifest and checks every file that a restore of `parts` would
// send: its size and checksum, and that the backup holds it at all. The
// manifest, or nothing after a message that says what is wrong.
std::optional<Manifest> CheckBackup(const std::filesystem::path& folder, const RestoreParts& parts,
                                    Frontend& frontend);

// Checks the backup, then sends the samples in their order, the programs and
// the overall settings (last, so that a new baud rate cannot cut the line
// under the rest), and reads the catalog back to confirm that every name
// arrived. Each send takes the busy guard itself, as a batch of files does:
// the caller must not hold it.
RestoreResult RestoreSampler(Machine& machine, const RestoreOptions& options);

}  // namespace s9
