// SPDX-License-Identifier: GPL-3.0-or-later
// Backing up everything the sampler holds into one folder, and putting it all
// back. A sampler forgets its memory at power-off; this is the one copy of a
// musician's work that does not live on failing floppy disks.
//
// A backup folder holds every sample as a .aki file (the whole record, so
// nothing is lost), all programs in one .prg file, the overall settings
// message as it came (settings.syx) and the manifest (Manifest.h).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/backup/ItemProgress.h"
#include "core/backup/Manifest.h"
#include "core/link/Machine.h"
#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"

namespace s9 {

class Frontend;

// What a folder chosen for a new backup holds.
enum class BackupFolder {
  kNew,          // missing or empty: ready for a backup
  kHoldsBackup,  // a backup (a manifest) is there
  kHoldsOther,   // files that are no backup
  kNotAFolder,   // a file of that name
};
BackupFolder InspectBackupFolder(const std::filesystem::path& folder);
// Whether the folder holds a backup whose manifest reads and says it is
// complete (its files are not read).
bool HoldsWholeBackup(const std::filesystem::path& folder);

struct BackupOptions {
  std::filesystem::path folder;
  // A folder that holds an earlier backup, or other files, may take the new
  // backup: its files of the same names are replaced once the new backup is
  // whole.
  bool overwrite = false;
  // When the backup is made, as the manifest shows it: the caller's clock.
  std::string date;
  // Added to the refusal of a folder that is not empty: how to replace it.
  std::string overwriteHint;
  ItemProgressObserver onItem;
  // How the samples are saved: with write16BitWavs also as 16-bit WAV files.
  ReceiveOptions receive;
};

// What a backup came to (the operation Backup in core/op/BackupOps.h reports
// it item by item).
enum class BackupResult {
  kComplete,
  kRefused,     // nothing was done: the folder cannot take a backup (told)
  kFailed,      // the sampler's catalog could not be had: nothing was received
  kIncomplete,  // some items did not arrive; the manifest names them
  kStopped,     // the user stopped; the manifest says the backup is incomplete
};

// The steps a backup is made of.

// Why the folder cannot take the backup (a sentence for a message box), or
// nothing when it can.
std::string FolderRefusal(const BackupOptions& options);
// The size and checksum of a file that has just arrived in `folder`; one that
// is not present when it cannot be read.
BackupFile DescribeArrivedFile(const std::filesystem::path& folder, const std::string& name);
// Saves a 16-bit WAV copy beside the .aki file for other programs; a copy that
// cannot be written is told, and the backup goes on.
void SaveWavCopy(Frontend& fe, const std::filesystem::path& aki, ExistingFile existing);
// A folder that holds files gets its new backup in a folder of its own beside
// it, created here ("<folder>.new-backup", or "-2", "-3"... when that name is
// taken): nothing, with `error`, when none can be made.
std::optional<std::filesystem::path> CreateStagingFolder(const std::filesystem::path& folder,
                                                         std::string& error);
// Moves a whole new backup from the folder beside into the folder, the
// manifest last, every name checked first.
enum class Moved {
  kAll,
  kNone,  // the folder is as it was
  kPart,  // a file could not be moved after others were (a disk that failed)
};
Moved MoveIntoPlace(Frontend& fe, const std::filesystem::path& staging,
                    const std::filesystem::path& folder);
// Tells the user of samples that share a name, or have none.
void NoteSharedNames(Frontend& fe, const std::vector<NamedIndex>& samples);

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
  // The user's choices for sending files; a restore sends each sample with
  // its name and at the width it was stored, whatever these say.
  SendOptions send;
  ItemProgressObserver onItem;
  // Called when, with `withBaud`, the sampler's RS-232 port was told to move
  // to another rate (and a serial line moved with it): whoever runs the next
  // commands must give that rate.
  std::function<void(int baud)> onSamplerBaudMoved;
};

enum class RestoreResult {
  kDone,     // everything was sent, and the sampler holds every sample and program of it
  kRefused,  // the backup is missing, damaged or incomplete: nothing was sent (told)
  kFailed,   // something did not arrive, or the sampler does not hold it afterwards
  kStopped,  // the user stopped
};

// One sample of a checked backup as the sampler will hold it.
struct RestoreSample {
  int number = 0;           // its number when it was backed up
  std::string name;         // the name the manifest gives it
  std::string arrivalName;  // the name the sampler will list it under (its record's, repaired)
  uint32_t length = 0;      // its words
  std::filesystem::path path;
};

// A backup whose every file a restore of some parts will send has been read
// as its send will read it.
struct CheckedBackup {
  Manifest manifest;
  std::vector<RestoreSample> samples;  // when the samples are restored
  // The samples that hold no words, which a restore skips: "sample 2 \"EMPTY\"".
  std::vector<std::string> emptySamples;
  std::vector<std::string> programNames;  // the .prg's, in order: program i goes to number i
};

// What the sampler holds before a restore: its catalog.
struct SamplerContents {
  std::vector<NamedIndex> samples;
  std::vector<NamedIndex> programs;
};

// Reads the manifest and checks every file that a restore of `parts` would
// send: that the backup holds it at all, its size and checksum, and that it
// reads as its send will read it (a sample as a .aki file, the programs as a
// .prg file, the settings as one whole settings message), a sample's record
// naming the sample the manifest names, with a rate, a period and an end
// point a sample can have. The checked backup, or nothing after a message
// that says what is wrong (also in `refusal`, when given).
std::optional<CheckedBackup> CheckBackup(const std::filesystem::path& folder,
                                         const RestoreParts& parts, Frontend& frontend,
                                         std::string* refusal = nullptr);

// What a restore of `parts` does to what the sampler holds, one sentence a
// line (each starts in lower case and ends with a full stop): which samples
// are replaced and which added, which programs are overwritten and which stay,
// and whether the baud rate moves.
std::vector<std::string> DescribeRestore(const CheckedBackup& backup, const RestoreParts& parts,
                                         bool withBaud, const SamplerContents& held);

// The steps a restore is made of.

// A reason without the full stop or exclamation marks it may end in, to end
// a sentence of its own.
std::string TrimStops(std::string text);
// A restore sends exactly what was backed up: every sample renamed to its
// name and with its full header, at the width it was stored, whatever the
// user's own choices for sending files.
SendOptions ExactSendOptions(SendOptions options);
// Sends the settings message of the backup and reads the settings back to
// confirm that the sampler took them; false after the log has said why.
bool SendSettings(Machine& machine, const std::filesystem::path& path,
                  const RestoreOptions& options);
// For each sample of the backup, the number of the sampler's sample of the
// same name that it replaces, or nothing when it is added as a new sample.
std::vector<std::optional<int>> ReplacedSamples(const std::vector<RestoreSample>& samples,
                                                const std::vector<NamedIndex>& held);
// The sampler's programs that a restore of `count` programs leaves alone.
std::vector<NamedIndex> ProgramsKept(const std::vector<NamedIndex>& held, std::size_t count);
// "program 3 \"NAME\"" for each.
std::vector<std::string> ProgramList(const std::vector<NamedIndex>& programs);
// Reads the catalog into `held` under the busy guard; false after logging why
// not. A port that fails is reported like a catalog that does not come.
bool ReadCatalog(Machine& machine, SamplerContents& held);
// What the sampler should hold after the restore and does not, by name and
// length for the samples and by number for the programs; each sample header
// of a restored name is read for its length.
std::vector<std::string> NotHeld(Machine& machine, const std::vector<RestoreSample>& samples,
                                 const std::vector<std::string>& programs,
                                 const SamplerContents& now);

}  // namespace s9
