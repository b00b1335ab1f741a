// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/SamplerBackup.h"

#include <cctype>
#include <exception>

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QString>

#include "core/backup/Backup.h"
#include "core/backup/RateDetect.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/TransferEstimate.h"
#include "core/op/BackupOps.h"
#include "core/op/UserOptions.h"
#include "gui/CommandRunner.h"
#include "gui/Prompts.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"

namespace s9gui {

namespace {

const char kBackupCaption[] = QT_TRANSLATE_NOOP("s9link", "Back up the sampler");
const char kRestoreCaption[] = QT_TRANSLATE_NOOP("s9link", "Restore a backup");
const char kRateCaption[] = QT_TRANSLATE_NOOP("s9link", "Find the sampler's rate");
// The status bar's note of the item under way.
const char kItemLabelName[] = "BackupItemLabel";

QString Quoted(const QString& path) {
  return "\"" + path + "\"";
}

// Shows which item of the whole runs and how long everything has left,
// beside the progress bar of the item's own packets, for as long as it lives.
class ItemStatus {
 public:
  explicit ItemStatus(QMainWindow& window) {
    label_ = window.findChild<QLabel*>(QString::fromLatin1(kItemLabelName));
    if (label_ == nullptr) {
      label_ = new QLabel(&window);
      label_->setObjectName(QString::fromLatin1(kItemLabelName));
      window.statusBar()->addPermanentWidget(label_);
    }
  }
  ~ItemStatus() {
    label_->clear();
    label_->hide();
  }
  ItemStatus(const ItemStatus&) = delete;
  ItemStatus& operator=(const ItemStatus&) = delete;

  s9::ItemProgressObserver Observer(const QString& verb) {
    return [this, verb](const s9::ItemProgress& p) {
      QString text = QCoreApplication::translate("s9link", "%1 %2 of %3: %4")
                         .arg(verb)
                         .arg(p.item)
                         .arg(p.items)
                         .arg(FromBytes(p.what));
      if (p.leftMs) {
        text += QCoreApplication::translate("s9link", ", about %1 left")
                    .arg(QString::fromStdString(s9::MinutesSeconds(*p.leftMs)));
      }
      label_->setText(text);
      label_->show();
    };
  }

 private:
  QLabel* label_ = nullptr;
};

// A restore sends file after file, each of which would empty the log pane as
// it starts; the whole restore keeps one log.
class KeptPanes {
 public:
  explicit KeptPanes(const BackupContext& form) : form_(form) { form_.keepPanes(true); }
  ~KeptPanes() { form_.keepPanes(false); }
  KeptPanes(const KeptPanes&) = delete;
  KeptPanes& operator=(const KeptPanes&) = delete;

 private:
  const BackupContext& form_;
};

// The report of an operation that an unexpected error ended (the log has
// told it).
s9::OperationReport EndedByAnError(const char* headline) {
  s9::OperationReport report;
  report.outcome = s9::Outcome::kFailed;
  report.headline = headline;
  report.reason = "an unexpected error ended it: the log says what happened.";
  return report;
}

}  // namespace

void BackUpTheSampler(const BackupContext& form) {
  // Before anything is asked: the dialogs run a loop of their own, above the
  // wait of a command that may be on the line, which would stand still until
  // the user had answered them all.
  if (form.runner.RefusedAsBusy()) {
    return;
  }
  const std::optional<QString> chosen = form.prompts.ChooseFolder(
      &form.window, QCoreApplication::translate("s9link", "Back up the sampler into a folder"),
      FolderUse::kSave);
  if (!chosen || chosen->isEmpty()) {
    return;
  }
  s9::BackupOptions options;
  options.folder = ToPath(*chosen);
  // The questions come before anything talks to the sampler.
  switch (s9::InspectBackupFolder(options.folder)) {
    case s9::BackupFolder::kNew:
    case s9::BackupFolder::kNotAFolder:
      break;
    case s9::BackupFolder::kHoldsBackup:
      options.overwrite = form.prompts.AskYesNo(
          &form.window, Tr(kBackupCaption),
          QCoreApplication::translate(
              "s9link",
              "%1 already holds a backup. Replace it with a new one? (The earlier backup stays "
              "as it is until the new one is whole.)")
              .arg(Quoted(*chosen)),
          true);
      if (!options.overwrite) {
        return;
      }
      break;
    case s9::BackupFolder::kHoldsOther:
      options.overwrite = form.prompts.AskYesNo(
          &form.window, Tr(kBackupCaption),
          QCoreApplication::translate(
              "s9link",
              "%1 holds other files. Put the backup among them (files of the same name are "
              "replaced)?")
              .arg(Quoted(*chosen)),
          true);
      if (!options.overwrite) {
        return;
      }
      break;
  }
  // A folder that holds files gets the new backup only once it is whole; one
  // stopped or cut short leaves them as they were (the log says where what
  // arrived is).
  const bool heldFiles = options.overwrite;
  const bool heldBackup = s9::InspectBackupFolder(options.folder) == s9::BackupFolder::kHoldsBackup;
  QString keptText;
  if (heldFiles && heldBackup && s9::HoldsWholeBackup(options.folder)) {
    keptText = QCoreApplication::translate(
                   "s9link", "The earlier backup in %1 is as it was, and restores as before.")
                   .arg(Quoted(*chosen));
  } else if (heldFiles && heldBackup) {
    keptText = QCoreApplication::translate("s9link", "The earlier backup in %1 is as it was.")
                   .arg(Quoted(*chosen));
  } else if (heldFiles) {
    keptText = QCoreApplication::translate("s9link", "The files in %1 are as they were.")
                   .arg(Quoted(*chosen));
  }
  options.receive = form.options.receive;
  options.date =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  form.runner.Run(form.commands, "BackUpTheSampler()", [&] {
    form.log.ClearLog();
    ItemStatus status(form.window);
    s9::OperationControl control(
        form.machine, form.machine.frontend(),
        status.Observer(QCoreApplication::translate("s9link", "Backing up")));
    s9::OperationReport report;
    if (!form.runner.RunReported("BackupSampler()",
                                 [&] { report = s9::Backup(form.machine, options, control); })) {
      report = EndedByAnError("The backup is not complete.");
    }
    // A refusal has had its box already. A folder that held files says what
    // became of them.
    if (report.outcome == s9::Outcome::kRefused) {
      return;
    }
    if (!report.Done()) {
      report.headline = (report.outcome == s9::Outcome::kStopped
                             ? QCoreApplication::translate("s9link", "The backup was stopped.")
                             : QCoreApplication::translate("s9link", "The backup is not complete."))
                            .toStdString();
      if (!keptText.isEmpty()) {
        report.reason = keptText.toStdString();
      }
    }
    CommandRunner::ShowReport(form.commands, report);
  });
}

void RestoreABackup(const BackupContext& form) {
  // Before anything is asked, as for a backup.
  if (form.runner.RefusedAsBusy()) {
    return;
  }
  const std::optional<QString> chosen = form.prompts.ChooseFolder(
      &form.window, QCoreApplication::translate("s9link", "Restore the backup in a folder"));
  if (!chosen || chosen->isEmpty()) {
    return;
  }
  s9::RestoreOptions options;
  options.folder = ToPath(*chosen);
  options.send = form.options.send;
  // Checked here first, so that the question names what the backup holds
  // and a bad backup is refused before anything is asked.
  const std::optional<s9::CheckedBackup> checked =
      s9::CheckBackup(options.folder, options.parts, form.log);
  if (!checked) {
    return;
  }
  // Which of the sampler's samples and programs the backup's take the place
  // of, and which stay, depends on what it holds: the question says it
  // exactly, so the catalog is read before it is asked.
  s9::SamplerContents held;
  bool catalogRead = false;
  // Why the catalog did not come, as the log says it.
  std::string why;
  const CommandRunner::Outcome outcome = form.runner.Run(form.commands, "RestoreABackup()", [&] {
    form.runner.RunReported("GetCatalog()", [&] {
      s9::Machine& machine = form.machine;
      s9::Catalog catalog;
      try {
        const int code = machine.GetCatalog(false, false, catalog);
        machine.LogCatalogError(code);
        catalogRead = code == 0;
        // A stop has said so itself ("receive aborted by user!").
        const bool stopped = code == s9::kCatalogTimeout && machine.StopRequested();
        if (!catalogRead && !stopped) {
          why = s9::CatalogErrorText(code);
        }
      } catch (const std::exception& e) {
        why = e.what();  // a port that failed: the runner logs it too
        throw;
      }
      if (catalogRead) {
        held.samples = std::move(catalog.samples);
        held.programs = std::move(catalog.programs);
      }
    });
  });
  if (!catalogRead) {
    if (outcome == CommandRunner::Outcome::kRanThrough ||
        outcome == CommandRunner::Outcome::kFailed) {
      s9::OperationReport report;
      report.outcome = s9::Outcome::kFailed;
      report.headline =
          QCoreApplication::translate(
              "s9link", "The sampler's catalog could not be read: nothing was restored.")
              .toStdString();
      // The log's words, in lower case as the log writes them.
      if (!why.empty()) {
        why.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(why.front())));
      }
      report.reason = why;
      CommandRunner::ShowReport(form.commands, report);
    }
    return;
  }
  QString question =
      QCoreApplication::translate(
          "s9link",
          "Put the backup of %1 (%2 samples, %3 programs and the overall settings) into the "
          "sampler?\n")
          .arg(FromBytes(checked->manifest.date))
          .arg(checked->samples.size())
          .arg(checked->programNames.size());
  for (const std::string& line :
       s9::DescribeRestore(*checked, options.parts, options.withBaud, held)) {
    QString sentence = FromBytes(line);
    sentence[0] = sentence[0].toUpper();
    question += "\n" + sentence;
  }
  if (!form.prompts.AskYesNo(&form.window, Tr(kRestoreCaption), question, true)) {
    return;
  }
  form.runner.Run(
      form.commands, "RestoreABackup()",
      [&] {
        form.log.ClearLog();
        const KeptPanes kept(form);
        ItemStatus status(form.window);
        s9::OperationControl control(
            form.machine, form.machine.frontend(),
            status.Observer(QCoreApplication::translate("s9link", "Restoring")));
        s9::OperationReport report;
        if (!form.runner.RunReported("RestoreSampler()", [&] {
              report = s9::Restore(form.machine, options, control);
            })) {
          report = EndedByAnError("The backup was not restored whole.");
        }
        // A refusal has had its box already.
        if (report.outcome == s9::Outcome::kRefused) {
          return;
        }
        if (!report.Done()) {
          report.headline =
              (report.outcome == s9::Outcome::kStopped
                   ? QCoreApplication::translate("s9link", "The restore was stopped.")
                   : QCoreApplication::translate("s9link", "The backup was not restored whole."))
                  .toStdString();
        }
        CommandRunner::ShowReport(form.commands, report);
      },
      CommandRunner::Guard::kEachStepInCore);
}

RateSearch OfferRateSearch(const BackupContext& form) {
  s9::Machine& machine = form.machine;
  const QString question =
      QCoreApplication::translate("s9link",
                                  "The sampler did not answer at %1 baud. Try the other rates?")
          .arg(machine.Baud());
  if (!form.prompts.AskYesNo(&form.window, Tr(kRateCaption), question)) {
    return RateSearch::kDeclined;
  }
  s9::RateDetectResult result;
  form.runner.RunReported("DetectRate()", [&] { result = s9::DetectRate(machine); });
  if (result.baud) {
    return RateSearch::kFound;
  }
  if (result.stopped) {
    return RateSearch::kDeclined;
  }
  QString lines;
  for (const std::string& line : s9::NoRateFoundLines(result)) {
    form.log.LogLine(line);
    lines += (lines.isEmpty() ? "" : "\n") + FromBytes(line);
  }
  form.reportFailure(QCoreApplication::translate("s9link", "Can't get catalog!"), lines);
  return RateSearch::kReported;
}

}  // namespace s9gui
