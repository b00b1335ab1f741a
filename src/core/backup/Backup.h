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
#include "core/sample/SampleDump.h"
#include "core/sample/SampleSend.h"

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
// A sample that holds no words is named in the manifest and the summary and
// is no missing item. What arrived always stays. The manifest is rewritten
// after every item, so that a backup cut short at any point says it is
// incomplete. Into a folder that holds files (with `overwrite`) the backup
// is made in a new folder beside it and moved in only once it is whole: a
// backup stopped or cut short leaves the folder as it was, and says where
// what arrived is. The caller holds the busy guard.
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
// that says what is wrong.
std::optional<CheckedBackup> CheckBackup(const std::filesystem::path& folder,
                                         const RestoreParts& parts, Frontend& frontend);

// What a restore of `parts` does to what the sampler holds, one sentence a
// line (each starts in lower case and ends with a full stop): which samples
// are replaced and which added, which programs are overwritten and which stay,
// and whether the baud rate moves.
std::vector<std::string> DescribeRestore(const CheckedBackup& backup, const RestoreParts& parts,
                                         bool withBaud, const SamplerContents& held);

// Checks the backup, reads the catalog and says what will happen, then sends
// the samples in their order (each as a sample of its own: one of the same
// name on the sampler is replaced, once), the programs and the overall
// settings (last, so that a new baud rate cannot cut the line under the rest;
// read back to confirm them), and reads the catalog and the sample headers
// back to confirm that the sampler holds every sample, by name and length, and
// every program. A sample of no words is skipped. The summary names what was
// not sent, the samples skipped, the partial samples a failed send left
// (also one that holds no words), and the programs that were kept. Each send takes the busy
// guard itself, as a batch of files does: the caller must not hold it.
RestoreResult RestoreSampler(Machine& machine, const RestoreOptions& options);

}  // namespace s9
