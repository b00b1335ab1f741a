// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/op/BackupOps.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/program/ProgramTransfer.h"
#include "core/sample/SampParms.h"
#include "core/settings/OverallSettingsTransfer.h"
#include "core/transfer/SampleDump.h"

namespace s9 {

namespace fs = std::filesystem;

namespace {

// A program message is 225 bytes with one keygroup and grows by 140 bytes for
// each further one; a few keygroups is the common case.
constexpr uint64_t kEstimatedProgramBytes = 225 + 3 * 140;

constexpr char kProgramsItem[] = "the programs";
constexpr char kSettingsItem[] = "the overall settings";

std::string Quoted(const fs::path& path) {
  return "\"" + path.string() + "\"";
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SampleItem(int number, std::string_view name) {
  return "sample " + std::to_string(number) + " \"" + std::string(name) + "\"";
}

// The options' own observer and the control's, each told as an item starts.
ItemProgressObserver BothObservers(const ItemProgressObserver& own,
                                   const OperationControl& control) {
  return [own, &control](const ItemProgress& progress) {
    if (own) {
      own(progress);
    }
    control.ItemStarted(progress);
  };
}

// The headline of a report, from its outcome: `stopped` and `incomplete` as
// the window has always said them.
void SetHeadline(OperationReport& report, const char* stopped, const char* incomplete,
                 const char* refused) {
  switch (report.outcome) {
    case Outcome::kDone:
      report.headline.clear();
      break;
    case Outcome::kStopped:
      report.headline = stopped;
      break;
    case Outcome::kPartial:
    case Outcome::kFailed:
      report.headline = incomplete;
      break;
    case Outcome::kRefused:
      report.headline = refused;
      break;
  }
}

// ---------------------------------------------------------------- backup

using SampleHeaderBytes = std::array<uint8_t, kSampleHeaderLength>;

// A sample's header as the sampler sends it; nothing when it does not come
// (the receive will then ask again and say what is wrong).
std::optional<SampleHeaderBytes> ReadSampleHeader(Machine& machine, int index) {
  if (machine.LoadSampParmsToTempArray(index) != 0) {
    machine.TakeExceptionText();
    return std::nullopt;
  }
  SampleHeaderBytes header{};
  std::copy_n(machine.Received().begin(), kSampleHeaderLength, header.begin());
  return header;
}

uint32_t WordsOf(const SampleHeaderBytes& header) {
  SampParms rec;
  SampParmsFromArray(header, rec);
  return rec.length;
}

// One item of a backup: what it is called, how it is received (the first
// attempt or a retry) and where its entry in the manifest and in the report
// are.
struct BackupItem {
  std::string what;
  uint64_t lineBytes = 0;
  std::function<BackupFile(bool retry)> receive;
  BackupFile* entry = nullptr;
  std::size_t reportItem = 0;
};

// What a backup has to go on between its steps.
struct BackupRun {
  Machine& machine;
  Frontend& fe;
  const BackupOptions& options;
  OperationControl& control;
  OperationReport report;
  Catalog held;
  Manifest manifest;
  // Each sample's header, read once: it weighs the sample for the time left,
  // tells one of no words, and goes to the receive.
  std::vector<std::optional<SampleHeaderBytes>> headers;
  BackupFolder chosen = BackupFolder::kNew;
  std::optional<fs::path> staging;
  fs::path work;

  // The last sentence of the summary, which is also the report's reason.
  void Conclude(const std::string& line) {
    fe.LogLine(line);
    report.reason = line;
  }
  // A message box that says why nothing was received.
  OperationReport Refuse(const std::string& message) {
    fe.ShowMessage(message);
    report.outcome = Outcome::kRefused;
    report.reason = message;
    return Finish();
  }
  OperationReport Finish() {
    SetHeadline(report, "The backup was stopped.", "The backup is not complete.",
                "Nothing was backed up.");
    return std::move(report);
  }
};

// The catalog, and what it says the sampler holds; false after the log has
// said why not.
bool ReadWhatIsHeld(BackupRun& run) {
  const int catalog = run.machine.GetCatalog(false, false, run.held);
  if (catalog != 0) {
    run.machine.LogCatalogError(catalog);
    run.Conclude("nothing was backed up: the sampler's catalog could not be read.");
    return false;
  }
  run.fe.LogLine("the sampler holds " + Plural(run.held.samples.size(), "sample", "samples") +
                 " and " + Plural(run.held.programs.size(), "program", "programs") + ".");
  NoteSharedNames(run.fe, run.held.samples);
  return true;
}

// The manifest as it starts, and one report item for every item, in the
// manifest's order: every sample's header is read here, once. False when the
// user stopped meanwhile.
bool ReadHeadersAndPlan(BackupRun& run) {
  run.manifest.date = run.options.date;
  for (const NamedIndex& sample : run.held.samples) {
    run.headers.push_back(ReadSampleHeader(run.machine, sample.index));
    const std::optional<SampleHeaderBytes>& header = run.headers.back();
    // A sample of no words (a send cut short right after its dump header
    // leaves one) has nothing to receive and nothing a restore could send:
    // the manifest names it, and the rest is backed up.
    const bool empty = header && WordsOf(*header) == 0;
    run.manifest.samples.push_back({sample.index, sample.name, {}, empty});
    run.report.items.push_back({SampleItem(sample.index, sample.name),
                                empty ? ItemStatus::kSkipped : ItemStatus::kNotReached,
                                empty ? "it holds no words" : "",
                                {}});
    if (run.control.StopRequested()) {
      run.Conclude("backup stopped by the user: nothing was received.");
      return false;
    }
  }
  if (!run.held.programs.empty()) {
    run.manifest.programs = BackupFile{};
    for (const NamedIndex& program : run.held.programs) {
      run.manifest.programNames.push_back({program.index, program.name});
    }
    run.report.items.push_back({kProgramsItem, ItemStatus::kNotReached, {}, {}});
  }
  run.report.items.push_back({kSettingsItem, ItemStatus::kNotReached, {}, {}});
  return true;
}

// The folder the files arrive in: the chosen one when it is new or empty,
// else one beside it. Empty, or the message that says why no folder can take
// them.
std::string PrepareFolder(BackupRun& run) {
  const fs::path& folder = run.options.folder;
  run.chosen = InspectBackupFolder(folder);
  std::error_code ec;
  if (run.chosen == BackupFolder::kHoldsBackup || run.chosen == BackupFolder::kHoldsOther) {
    std::string error;
    run.staging = CreateStagingFolder(folder, error);
    if (!run.staging) {
      return "The new backup cannot be made beside " + Quoted(folder) + ": " + error +
             " Nothing was received; the folder is as it was.";
    }
  } else if (fs::create_directories(folder, ec); ec) {
    // A link to nothing stands in the way; it is not followed into a new
    // folder somewhere the user did not name, as no writer follows one.
    std::error_code ignored;
    if (fs::is_symlink(fs::symlink_status(folder, ignored))) {
      ec = MakeError(FileErrc::kBrokenLink);
    }
    return "The backup cannot be written into " + Quoted(folder) + ": " +
           DescribeFileError(ec, folder, FileStep::kCreate) + " Nothing was received.";
  }
  run.work = run.staging.value_or(folder);
  return {};
}

bool WriteManifest(BackupRun& run) {
  const std::string text = ManifestText(run.manifest);
  const std::string error = WriteFileAtomically(
      run.work / kManifestFileName, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
      ExistingFile::kReplace);
  if (!error.empty()) {
    run.fe.LogLine(error);
  }
  return error.empty();
}

// How each item is received, in the order they go.
std::vector<BackupItem> BackupItems(BackupRun& run) {
  // The files arrive in a folder that held none of them.
  constexpr ExistingFile kExisting = ExistingFile::kRefuse;
  Machine& machine = run.machine;
  const fs::path& work = run.work;
  const BackupOptions& options = run.options;
  std::vector<BackupItem> items;
  for (std::size_t i = 0; i < run.held.samples.size(); ++i) {
    if (run.manifest.samples[i].empty) {
      continue;
    }
    const NamedIndex sample = run.held.samples[i];
    const std::string name = SampleFileName(sample.index, sample.name);
    const std::optional<SampleHeaderBytes>* header = &run.headers[i];
    items.push_back({SampleItem(sample.index, sample.name),
                     SampleLineBytes(header->has_value() ? WordsOf(**header) : 0),
                     [&machine, &work, &options, name, sample, header](bool retry) {
                       // The header read for the plan goes to the first
                       // attempt; a retry asks again.
                       const SampleHeaderBytes* read =
                           !retry && header->has_value() ? &**header : nullptr;
                       const int result = GetSample(machine, work / name, sample.index, kExisting,
                                                    options.receive, nullptr, read);
                       if (result < 0) {
                         return BackupFile{};
                       }
                       if (options.receive.write16BitWavs) {
                         SaveWavCopy(machine.frontend(), work / name, kExisting);
                       }
                       return DescribeArrivedFile(work, name);
                     },
                     &run.manifest.samples[i].file, i});
  }
  std::size_t next = run.held.samples.size();
  if (run.manifest.programs) {
    items.push_back(
        {kProgramsItem, run.held.programs.size() * kEstimatedProgramBytes,
         [&machine, &work](bool) {
           const int result = GetPrograms(machine, work / kProgramsFileName, ExistingFile::kRefuse);
           return result < 1 ? BackupFile{} : DescribeArrivedFile(work, kProgramsFileName);
         },
         &*run.manifest.programs, next++});
  }
  Frontend& fe = run.fe;
  items.push_back({kSettingsItem, kRequestLength + kOverallSettingsLength,
                   [&machine, &work, &fe](bool) {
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
                     return DescribeArrivedFile(work, kSettingsFileName);
                   },
                   &run.manifest.settings, next});
  return items;
}

// Receives every item, each tried once more when it fails, the manifest
// rewritten after each. True when the user stopped.
bool ReceiveItems(BackupRun& run, std::vector<BackupItem>& items) {
  Machine& machine = run.machine;
  ItemProgressLog progress(machine, "backing up", BothObservers(run.options.onItem, run.control));
  std::vector<uint64_t> weights;
  for (const BackupItem& item : items) {
    weights.push_back(item.lineBytes);
  }
  progress.Plan(std::move(weights));
  bool stopped = false;
  for (std::size_t i = 0; i < items.size() && !stopped; ++i) {
    BackupItem& item = items[i];
    ItemReport& reported = run.report.items[item.reportItem];
    progress.Begin(i, item.what);
    *item.entry = item.receive(false);
    if (!item.entry->present && !run.control.StopRequested()) {
      run.fe.LogLine("trying " + item.what + " once more...");
      *item.entry = item.receive(true);
    }
    stopped = run.control.StopRequested();
    if (item.entry->present) {
      reported.status = ItemStatus::kDone;
    } else {
      reported.status = ItemStatus::kFailed;
      reported.reason =
          stopped ? "stopped by the user" : "it did not arrive, also when tried once more";
    }
    if (!WriteManifest(run)) {
      run.fe.LogLine("the manifest could not be written: the backup stops here.");
      break;
    }
    // A sampler that has gone away would fail every item, each after its
    // timeouts: one look at the catalog tells.
    Catalog again;
    if (!item.entry->present && !stopped && machine.GetCatalog(false, true, again) != 0) {
      run.fe.LogLine("the sampler no longer answers: the backup stops here.");
      break;
    }
  }
  return stopped;
}

// The summary, and the whole backup moved into place when it is whole.
void ConcludeBackup(BackupRun& run, bool stopped) {
  Frontend& fe = run.fe;
  const fs::path& folder = run.options.folder;
  const std::vector<std::string> missing = run.manifest.MissingItems();
  const std::vector<std::string> empty = run.manifest.EmptySamples();
  const std::size_t received = run.held.samples.size() - empty.size();
  const auto tellEmpty = [&] {
    for (const std::string& sample : empty) {
      fe.LogLine(sample + " holds no words: not backed up");
    }
  };
  if (missing.empty()) {
    const Moved moved = run.staging ? MoveIntoPlace(fe, *run.staging, folder) : Moved::kAll;
    if (moved == Moved::kNone) {
      run.report.outcome = Outcome::kFailed;
      run.Conclude("the new backup is whole in " + Quoted(*run.staging) +
                   ", but it cannot take the place of the files in " + Quoted(folder) +
                   ", which are as they were: restore it from where it is, or move what stands "
                   "in its way and back up again.");
      return;
    }
    if (moved == Moved::kPart) {
      run.report.outcome = Outcome::kFailed;
      run.Conclude("the new backup was cut short while it moved from " + Quoted(*run.staging) +
                   " into " + Quoted(folder) +
                   ": some of its files are in each, and neither folder holds a whole backup; "
                   "back up again.");
      return;
    }
    tellEmpty();
    fe.LogLine("backup complete: " + Plural(received, "sample", "samples") + ", " +
               Plural(run.held.programs.size(), "program", "programs") +
               " and the overall settings in " + Quoted(folder) + ".");
    run.report.outcome = Outcome::kDone;
    return;
  }
  fe.LogLine("not backed up:");
  for (const std::string& what : missing) {
    fe.LogLine("  " + what);
  }
  tellEmpty();
  // A folder that held files still holds them as they were; what arrived is
  // beside it.
  const bool heldWhole =
      run.chosen == BackupFolder::kHoldsBackup && run.staging && HoldsWholeBackup(folder);
  const std::string kept =
      !run.staging ? "what arrived is in " + Quoted(folder) +
                         ", and its manifest says the backup is incomplete."
                   : std::string(run.chosen == BackupFolder::kHoldsBackup
                                     ? "the earlier backup in " + Quoted(folder) + " is as it was" +
                                           (heldWhole ? ", and restores as before" : "")
                                     : "the files in " + Quoted(folder) + " are as they were") +
                         "; what arrived is in " + Quoted(*run.staging) +
                         ", and its manifest says the backup is incomplete.";
  run.report.outcome = OutcomeOfItems(run.report.items, stopped);
  if (run.report.outcome == Outcome::kDone) {
    run.report.outcome = Outcome::kFailed;  // a manifest that could not be written
  }
  if (stopped) {
    run.Conclude("backup stopped by the user: " + kept);
    return;
  }
  run.Conclude("the backup is incomplete (" + Plural(missing.size(), "item", "items") +
               " missing): " + kept);
}

// ---------------------------------------------------------------- restore

struct RestoreItem {
  std::string what;
  uint64_t lineBytes = 0;
  std::function<bool()> send;
  std::size_t reportItem = 0;
  // The send's failure in a few words, for the report; empty for one that
  // says it only in the log.
  std::function<std::string()> failure;
  std::function<std::optional<PartialSample>()> left;
};

struct RestoreRun {
  Machine& machine;
  Frontend& fe;
  const RestoreOptions& options;
  OperationControl& control;
  OperationReport report;
  std::optional<CheckedBackup> checked;
  bool samples = false;   // samples are sent
  bool programs = false;  // programs are sent
  SamplerContents before;
  // The sampler's samples as the restore knows them: read before the first
  // sample, then what each send listed after its dump. Nothing when the last
  // send did not read them; the next send then reads them itself.
  std::optional<std::vector<NamedIndex>> known;
  std::vector<SampleSendAttempt> attempts;

  void Conclude(const std::string& line) {
    fe.LogLine(line);
    report.reason = line;
  }
  OperationReport Finish() {
    SetHeadline(report, "The restore was stopped.", "The backup was not restored whole.",
                "Nothing was restored.");
    return std::move(report);
  }
};

// One report item for every item of the backup the restore of these parts
// sends or skips, in the manifest's order.
void PlanRestoreReport(RestoreRun& run) {
  const CheckedBackup& checked = *run.checked;
  if (run.options.parts.samples) {
    for (const ManifestSample& entry : checked.manifest.samples) {
      const std::string name = SampleItem(entry.number, entry.name);
      const bool skipped = std::find(checked.emptySamples.begin(), checked.emptySamples.end(),
                                     name) != checked.emptySamples.end();
      run.report.items.push_back({name,
                                  skipped ? ItemStatus::kSkipped : ItemStatus::kNotReached,
                                  skipped ? "it holds no words" : "",
                                  {}});
    }
  }
  if (run.programs) {
    run.report.items.push_back({kProgramsItem, ItemStatus::kNotReached, {}, {}});
  }
  if (run.options.parts.settings) {
    run.report.items.push_back({kSettingsItem, ItemStatus::kNotReached, {}, {}});
  }
}

// The report item of that name that no item has claimed yet (a backup made
// by hand may name two samples alike).
std::size_t ReportIndex(const RestoreRun& run, const std::string& name,
                        std::set<std::size_t>& claimed) {
  for (std::size_t i = 0; i < run.report.items.size(); ++i) {
    const ItemReport& item = run.report.items[i];
    if (item.name == name && item.status != ItemStatus::kSkipped && !claimed.contains(i)) {
      claimed.insert(i);
      return i;
    }
  }
  return 0;
}

// How each item is sent, in the order they go.
std::vector<RestoreItem> RestoreItems(RestoreRun& run) {
  const CheckedBackup& checked = *run.checked;
  Machine& machine = run.machine;
  Frontend& fe = run.fe;
  std::vector<RestoreItem> items;
  std::set<std::size_t> claimed;
  if (run.samples) {
    const SendOptions exact = ExactSendOptions(run.options.send);
    // The numbers the sampler holds samples under: a sample that is not sent
    // in place of one of the same name goes to the lowest number that is
    // free, where the sampler puts a new sample.
    auto taken = std::make_shared<std::set<int>>();
    for (const NamedIndex& sample : run.before.samples) {
      taken->insert(sample.index);
    }
    const auto replaced = std::make_shared<std::vector<std::optional<int>>>(
        ReplacedSamples(checked.samples, run.before.samples));
    // One per sample, across its attempts: a retry goes to the number of the
    // partial sample the first attempt left, and what is left in the end is
    // named in the summary.
    run.attempts.resize(checked.samples.size());
    for (std::size_t i = 0; i < checked.samples.size(); ++i) {
      const RestoreSample& sample = checked.samples[i];
      const std::string what = SampleItem(sample.number, sample.name);
      const std::size_t index = ReportIndex(run, what, claimed);
      items.push_back({what, SampleLineBytes(sample.length),
                       [&run, &machine, &fe, taken, replaced, exact, i] {
                         SampleSendAttempt& attempt = run.attempts[i];
                         int number = 0;
                         if (attempt.partial) {
                           number = attempt.partial->number;
                         } else if ((*replaced)[i]) {
                           number = *(*replaced)[i];
                         } else {
                           while (taken->contains(number)) {
                             ++number;
                           }
                         }
                         if (number >= kCatalogRows) {
                           fe.LogLine("not sent: the sampler has no free sample number.");
                           attempt.failure = "the sampler has no free sample number";
                           return false;
                         }
                         attempt.number = number;
                         attempt.listed = run.known;
                         const bool sent =
                             PutSample(machine, run.checked->samples[i].path, attempt, exact);
                         run.known = attempt.listedAfter;
                         if (sent || attempt.partial) {
                           taken->insert(attempt.partial ? attempt.partial->number : number);
                         }
                         if (!sent) {
                           fe.LogLine("not sent: " + TrimStops(attempt.failure) + ".");
                         }
                         return sent;
                       },
                       index, [&run, i] { return TrimStops(run.attempts[i].failure); },
                       [&run, i] { return run.attempts[i].partial; }});
    }
  }
  if (run.programs) {
    const fs::path path = run.options.folder / checked.manifest.programs->file;
    items.push_back({kProgramsItem,
                     checked.manifest.programs->size,
                     [&machine, path] { return SendPrgFile(machine, path); },
                     ReportIndex(run, kProgramsItem, claimed),
                     {},
                     {}});
  }
  if (run.options.parts.settings) {
    const fs::path path = run.options.folder / checked.manifest.settings.file;
    const RestoreOptions& options = run.options;
    items.push_back({kSettingsItem,
                     kOverallSettingsLength,
                     [&machine, path, &options] { return SendSettings(machine, path, options); },
                     ReportIndex(run, kSettingsItem, claimed),
                     {},
                     {}});
  }
  return items;
}

// What the restore left undone.
struct Sent {
  std::vector<std::string> notSent;
  bool stopped = false;
};

// Sends every item, each tried once more when it fails.
Sent SendItems(RestoreRun& run, const std::vector<RestoreItem>& items) {
  Machine& machine = run.machine;
  Frontend& fe = run.fe;
  ItemProgressLog progress(machine, "restoring", BothObservers(run.options.onItem, run.control));
  std::vector<uint64_t> weights;
  for (const RestoreItem& item : items) {
    weights.push_back(item.lineBytes);
  }
  progress.Plan(std::move(weights));
  Sent result;
  bool lineLost = false;
  // A port that fails (an adapter pulled out) ends the restore, but never
  // before its summary has said what was not sent and what was left.
  const auto attempt = [&](const RestoreItem& item) {
    try {
      return item.send();
    } catch (const std::exception& e) {
      fe.LogLine(e.what());
      lineLost = true;
      return false;
    }
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const RestoreItem& item = items[i];
    ItemReport& reported = run.report.items[item.reportItem];
    if (result.stopped || lineLost) {
      result.notSent.push_back(item.what);
      continue;
    }
    progress.Begin(i, item.what);
    bool sent = attempt(item);
    if (!sent && !run.control.StopRequested() && !lineLost) {
      fe.LogLine("trying " + item.what + " once more...");
      sent = attempt(item);
    }
    // Each send is a command of its own, which clears a stop request as it
    // starts; one made while this item finished must still end the restore.
    result.stopped = run.control.StopRequested();
    if (sent) {
      reported.status = ItemStatus::kDone;
      continue;
    }
    result.notSent.push_back(item.what);
    std::string why = item.failure ? item.failure() : std::string();
    if (why.empty()) {
      why = result.stopped ? "stopped by the user" : "it was not sent, also when tried once more";
    }
    reported.reason = why;
    reported.left = item.left ? item.left() : std::nullopt;
    reported.status = reported.left ? ItemStatus::kPartial : ItemStatus::kFailed;
    if (!result.stopped && !lineLost) {
      SamplerContents now;
      lineLost = !ReadCatalog(machine, now);
      if (!lineLost) {
        run.known = std::move(now.samples);
      }
    }
    if (lineLost) {
      fe.LogLine("the sampler no longer answers: the restore stops here.");
    }
  }
  return result;
}

// The summary of a restore that did not send everything; false when it did.
bool ConcludeUnsent(RestoreRun& run, const Sent& sent) {
  Frontend& fe = run.fe;
  std::vector<std::string> partials;
  for (const SampleSendAttempt& a : run.attempts) {
    if (a.partial) {
      partials.push_back(DescribePartialSample(*a.partial));
    }
  }
  const std::vector<std::string>& empty = run.checked->emptySamples;
  const auto tellPartials = [&] {
    if (!empty.empty()) {
      fe.LogLine("not restored: " + JoinList(empty) +
                 (empty.size() == 1 ? ", which holds no words." : ", which hold no words."));
    }
    for (const std::string& partial : partials) {
      fe.LogLine(partial + ".");
    }
  };
  if (sent.stopped) {
    tellPartials();
    run.report.outcome = Outcome::kStopped;
    if (sent.notSent.empty()) {
      // The stop came as the last item finished: all went, unconfirmed.
      run.Conclude(
          "restore stopped by the user after its last item was sent; the sampler's catalog was "
          "not read back to confirm it.");
    } else {
      run.Conclude("restore stopped by the user; not sent: " + JoinList(sent.notSent) + ".");
    }
    return true;
  }
  if (!sent.notSent.empty()) {
    tellPartials();
    run.report.outcome = OutcomeOfItems(run.report.items, false);
    run.Conclude("the restore is incomplete; not sent: " + JoinList(sent.notSent) + ".");
    return true;
  }
  return false;
}

// Reads the catalog and the headers back: whether the sampler holds every
// sample and program that was sent; the summary.
void ConfirmRestore(RestoreRun& run) {
  Machine& machine = run.machine;
  Frontend& fe = run.fe;
  const CheckedBackup& checked = *run.checked;
  run.report.outcome = Outcome::kFailed;
  SamplerContents after;
  if (run.samples || run.programs) {
    if (!ReadCatalog(machine, after)) {
      run.Conclude("everything was sent, but the catalog could not be read back to confirm it.");
      return;
    }
    std::vector<std::string> absent;
    try {
      auto busy = BusyScope::TryEnter(machine);
      absent = NotHeld(machine, run.samples ? checked.samples : std::vector<RestoreSample>{},
                       run.programs ? checked.programNames : std::vector<std::string>{}, after);
    } catch (const std::exception& e) {
      fe.LogLine(e.what());
      run.Conclude("everything was sent, but the samples could not be read back to confirm them.");
      return;
    }
    if (!absent.empty()) {
      run.Conclude("everything was sent, but the sampler does not hold " + JoinList(absent) + ".");
      return;
    }
  }
  if (run.programs) {
    const std::vector<NamedIndex> kept = ProgramsKept(after.programs, checked.programNames.size());
    if (!kept.empty()) {
      fe.LogLine("kept as they were: " + JoinList(ProgramList(kept)) + ".");
    }
  }
  const std::vector<std::string>& empty = checked.emptySamples;
  if (!empty.empty()) {
    fe.LogLine("not restored: " + JoinList(empty) +
               (empty.size() == 1 ? ", which holds no words." : ", which hold no words."));
  }
  std::vector<std::string> parts;
  if (run.options.parts.samples) {
    parts.push_back(Plural(checked.samples.size(), "sample", "samples"));
  }
  if (run.options.parts.programs) {
    parts.push_back(Plural(checked.programNames.size(), "program", "programs"));
  }
  if (run.options.parts.settings) {
    parts.push_back("the overall settings");
  }
  fe.LogLine("restore complete: " + JoinList(parts) + " sent" +
             (run.samples || run.programs ? "; the sampler's catalog lists every name." : "."));
  run.report.outcome = Outcome::kDone;
}

}  // namespace

OperationReport Backup(Machine& line, const BackupOptions& options, OperationControl& control) {
  BackupRun run{line, control.Log(), options, control, {}, {}, {}, {}, {}, {}, {}};
  if (const std::string refusal = FolderRefusal(options); !refusal.empty()) {
    return run.Refuse(refusal);
  }
  if (!ReadWhatIsHeld(run)) {
    run.report.outcome = Outcome::kFailed;
    return run.Finish();
  }
  if (!ReadHeadersAndPlan(run)) {
    run.report.outcome = Outcome::kStopped;
    return run.Finish();
  }
  if (const std::string refusal = PrepareFolder(run); !refusal.empty()) {
    return run.Refuse(refusal);
  }
  // Written first, saying that nothing has arrived yet: a backup that is cut
  // short, however, never passes for a whole one.
  if (!WriteManifest(run)) {
    std::error_code ec;
    if (run.staging) {
      fs::remove(*run.staging, ec);
    }
    return run.Refuse("The backup cannot be written into " + Quoted(run.work) + ".");
  }
  std::vector<BackupItem> items = BackupItems(run);
  const bool stopped = ReceiveItems(run, items);
  ConcludeBackup(run, stopped);
  return run.Finish();
}

OperationReport Restore(Machine& line, const RestoreOptions& options, OperationControl& control) {
  RestoreRun run{line, control.Log(), options, control, {}, {}, false, false, {}, {}, {}};
  if (line.IsBusy()) {
    run.report.outcome = Outcome::kRefused;
    run.report.reason = "another command was talking to the sampler";
    return run.Finish();
  }
  std::string refusal;
  run.checked = CheckBackup(options.folder, options.parts, run.fe, &refusal);
  if (!run.checked) {
    run.report.outcome = Outcome::kRefused;
    run.report.reason = refusal;
    return run.Finish();
  }
  const CheckedBackup& checked = *run.checked;
  run.fe.LogLine("the backup of " + checked.manifest.date + " in " + Quoted(options.folder) +
                 " is whole: every file has its size and checksum and reads as it will be sent.");
  run.samples = options.parts.samples && !checked.samples.empty();
  run.programs = options.parts.programs && !checked.programNames.empty();
  PlanRestoreReport(run);
  if ((run.samples || run.programs) && !ReadCatalog(line, run.before)) {
    run.report.outcome = Outcome::kFailed;
    run.Conclude("nothing was sent: the sampler's catalog could not be read.");
    return run.Finish();
  }
  run.known = run.before.samples;
  for (const std::string& sentence :
       DescribeRestore(checked, options.parts, options.withBaud, run.before)) {
    run.fe.LogLine(sentence);
  }
  const std::vector<RestoreItem> items = RestoreItems(run);
  const Sent sent = SendItems(run, items);
  if (!ConcludeUnsent(run, sent)) {
    ConfirmRestore(run);
  }
  return run.Finish();
}

BackupResult BackupSampler(Machine& machine, const BackupOptions& options) {
  OperationControl control(machine, machine.frontend());
  const OperationReport report = Backup(machine, options, control);
  switch (report.outcome) {
    case Outcome::kDone:
      return BackupResult::kComplete;
    case Outcome::kRefused:
      return BackupResult::kRefused;
    case Outcome::kStopped:
      return BackupResult::kStopped;
    case Outcome::kPartial:
    case Outcome::kFailed:
      break;
  }
  // Without items the catalog could not be read: nothing was received.
  return report.items.empty() ? BackupResult::kFailed : BackupResult::kIncomplete;
}

RestoreResult RestoreSampler(Machine& machine, const RestoreOptions& options) {
  OperationControl control(machine, machine.frontend());
  switch (Restore(machine, options, control).outcome) {
    case Outcome::kDone:
      return RestoreResult::kDone;
    case Outcome::kRefused:
      return RestoreResult::kRefused;
    case Outcome::kStopped:
      return RestoreResult::kStopped;
    case Outcome::kPartial:
    case Outcome::kFailed:
      break;
  }
  return RestoreResult::kFailed;
}

}  // namespace s9
