// SPDX-License-Identifier: GPL-3.0-or-later
// Backing up the whole sampler into a folder, and putting a backup back, as
// operations: each returns what became of every sample ("sample 3 \"PIANO\""),
// of "the programs" and of "the overall settings", besides the log and the
// summary it writes as it goes (core/backup/Backup.h holds the folder, the
// manifest and the checks they are made of).
//
// Each reads what it needs of the sampler once: a backup reads every sample
// header once and weighs the sample by it for the time left before it hands
// the same header to the receive; a restore reads the catalog before its first
// sample and then knows it from what every send read after its dump.
#pragma once

#include "core/backup/Backup.h"
#include "core/op/Operation.h"

namespace s9 {

class Machine;

// Receives every sample, all programs and the overall settings into the
// folder (created when missing). Each item that fails is tried once more;
// one that fails again is named in the manifest and the summary, and the
// backup goes on with the next, unless the sampler no longer answers at all.
// A sample that holds no words is named in the manifest and the summary and
// is skipped. What arrived always stays. The manifest is rewritten after
// every item, so that a backup cut short at any point says it is incomplete.
// Into a folder that holds files (with `overwrite`) the backup is made in a
// new folder beside it and moved in only once it is whole: a backup stopped
// or cut short leaves the folder as it was, and says where what arrived is.
// The caller holds the busy guard.
//
// Refused (nothing received) when the folder cannot take the backup; failed
// with no items when the catalog cannot be read; the reason is the last
// sentence of the summary.
OperationReport Backup(Machine& line, const BackupOptions& options, OperationControl& control);

// Checks the backup, reads the catalog and says what will happen, then sends
// the samples in their order (each as a sample of its own: one of the same
// name on the sampler is replaced, once), the programs and the overall
// settings (last, so that a new baud rate cannot cut the line under the rest;
// read back to confirm them), and reads the catalog and the sample headers
// back to confirm that the sampler holds every sample, by name and length, and
// every program. A sample of no words is skipped. The summary names what was
// not sent, the samples skipped, the partial samples a failed send left
// (also one that holds no words), and the programs that were kept. Each send
// takes the busy guard itself, as a batch of files does: the caller must not
// hold it.
//
// Refused (nothing sent) when the backup is missing, damaged or incomplete or
// another command is busy; failed when something did not arrive or the
// sampler does not hold it afterwards.
OperationReport Restore(Machine& line, const RestoreOptions& options, OperationControl& control);

// The same as one result each, with the machine's own log.
BackupResult BackupSampler(Machine& machine, const BackupOptions& options);
RestoreResult RestoreSampler(Machine& machine, const RestoreOptions& options);

}  // namespace s9
