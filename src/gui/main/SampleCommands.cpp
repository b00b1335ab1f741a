// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/SampleCommands.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QStringList>
#include <exception>
#include <optional>
#include <string>

#include "core/codec/S9utils.h"
#include "core/formats/SoundFiles.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/op/Operation.h"
#include "core/op/ProgramOps.h"
#include "core/op/SampleOps.h"
#include "core/op/UserOptions.h"
#include "core/program/ProgramTransfer.h"
#include "core/transfer/SampleDump.h"
#include "gui/CommandRunner.h"
#include "gui/Prompts.h"
#include "gui/TextConversions.h"

namespace s9gui {

namespace {

// The save dialog for a received sample, proposing its name; the path chosen.
std::optional<std::filesystem::path> ChooseSaveFile(const CommandContext& form,
                                                    const std::string& sampleName) {
  FileDialogSetup setup;
  setup.title =
      QCoreApplication::translate("s9gui::TFormMain", "Save a sample as .wav or .aki file...");
  setup.defaultSuffix = QStringLiteral("wav");
  setup.filters = {QCoreApplication::translate("s9gui::TFormMain", "Akai files (*.aki)"),
                   QCoreApplication::translate("s9gui::TFormMain", "WAV files (*.wav)"),
                   QCoreApplication::translate("s9gui::TFormMain", "All files (*.*)")};
  setup.filterIndex = 2;
  const QString name = NameFromBytes(s9::TrimTrailingBlanks(sampleName));
  setup.proposedName =
      form.options.receive.write16BitWavs
          ? QCoreApplication::translate("s9gui::TFormMain", "%1 (16-bit mono)").arg(name)
          : QCoreApplication::translate("s9gui::TFormMain", "%1 (12-bit mono)").arg(name);
  try {
    const std::optional<QString> chosen = form.prompts.SaveFile(&form.window, setup);
    if (!chosen || chosen->isEmpty()) {
      return std::nullopt;
    }
    return ToPath(*chosen);
  } catch (const std::exception&) {
    form.log.LogLine(
        QCoreApplication::translate("s9gui::TFormMain", "error, can't save file: \"%1\"")
            .arg(setup.proposedName)
            .toStdString());
    return std::nullopt;
  }
}

}  // namespace

void ReceiveSample(const CommandContext& form, const QString& sampleName, int index) {
  s9::Machine& m = form.machine;
  const std::optional<std::filesystem::path> chosen = ChooseSaveFile(form, NameToBytes(sampleName));
  if (!chosen) {
    return;
  }
  const std::filesystem::path& path = *chosen;
  form.runner.ForgetStopRequest();
  form.panes.RepaintList();
  // The save dialog has asked whether an existing file may be replaced (it
  // confirms the name with its default extension added); the receive takes
  // its place only once the whole sample has arrived.
  s9::ReceiveSampleOptions options;
  options.sample = sampleName.toStdString();
  options.index = index;
  options.path = path;
  options.existing = s9::ExistingFile::kReplace;
  options.receive = form.options.receive;
  s9::OperationReport report = s9::SingleItemReport(s9::Outcome::kFailed, options.sample, {}, {});
  form.runner.RunReported("GetSample()", [&] {
    s9::OperationControl control(m, form.log);
    report = s9::ReceiveSample(m, options, control);
  });
  if (report.Done() && form.options.receive.write16BitWavs && !s9::IsAkiFileName(path)) {
    // The file for other programs, not the sampler's 12-bit one: the line
    // that names it says so.
    form.log.LogLine("sample saved as: \"" + path.string() + "\" (16-bit WAV)");
  } else {
    s9::ReportGetSampleResult(form.log, report.Done() ? 0 : -1, path);
  }
  report.headline =
      QCoreApplication::translate("s9gui::TFormMain", "The sample \"%1\" was not saved.")
          .arg(sampleName)
          .toStdString();
  CommandRunner::ShowReport(form.commands, report);
}

void ReceivePrograms(const CommandContext& form) {
  s9::Machine& m = form.machine;
  form.panes.ClearPanesNow();
  // The programs file is a .prg file throughout: a name typed without an
  // extension gets .prg, which the batch sender recognises.
  FileDialogSetup setup;
  setup.title =
      QCoreApplication::translate("s9gui::TFormMain", "Save all programs to .prg file...");
  setup.defaultSuffix = QStringLiteral("prg");
  setup.filters = {QCoreApplication::translate("s9gui::TFormMain", "Programs (*.prg)"),
                   QCoreApplication::translate("s9gui::TFormMain", "All files (*.*)")};
  setup.filterIndex = 1;
  setup.proposedName = QStringLiteral("akai_progs") + ".prg";
  const std::optional<QString> chosen = form.prompts.SaveFile(&form.window, setup);
  if (!chosen || chosen->isEmpty()) {
    return;
  }
  form.runner.ForgetStopRequest();
  QString trimmed = *chosen;
  while (trimmed.endsWith(' ')) {
    trimmed.chop(1);
  }
  // The save dialog has asked whether an existing file may be replaced.
  // Failed unless the operation says otherwise: an exception has been logged.
  s9::OperationReport report;
  report.outcome = s9::Outcome::kFailed;
  form.runner.RunReported("GetPrograms()", [&] {
    s9::OperationControl control(m, form.log);
    report = s9::ReceivePrograms(
        m, {.path = ToPath(trimmed), .existing = s9::ExistingFile::kReplace}, control);
  });
  if (report.Done()) {
    return;
  }
  // The box in the window's own words.
  report.headline =
      QCoreApplication::translate("s9gui::TFormMain", "The programs were not saved to \"%1\".")
          .arg(trimmed)
          .toStdString();
  if (report.reason == s9::kNoProgramsOnSampler) {
    report.reason =
        QCoreApplication::translate("s9gui::TFormMain", "There are no programs in the sampler.")
            .toStdString();
  }
  CommandRunner::ShowReport(form.commands, report);
}

std::vector<std::filesystem::path> ChooseSendFiles(const CommandContext& form) {
  FileDialogSetup setup;
  setup.title =
      QCoreApplication::translate("s9gui::TFormMain", "Send .wav .aki .prg file(s) to S900/S950");
  setup.defaultSuffix = QStringLiteral("aki");
  // The other sound files libsndfile reads come last, so that the dialog still
  // opens on all files.
  QStringList soundPatterns{"*" + QString::fromLatin1(s9::kWavExtension)};
  for (const std::string_view extension : s9::kDecodedSoundExtensions) {
    soundPatterns << "*" + QString::fromLatin1(extension.data(),
                                               static_cast<qsizetype>(extension.size()));
  }
  setup.filters = {QCoreApplication::translate("s9gui::TFormMain", "Akai files (*.aki)"),
                   QCoreApplication::translate("s9gui::TFormMain", "Wav files (*.wav)"),
                   QCoreApplication::translate("s9gui::TFormMain", "Prg file (*.prg)"),
                   QCoreApplication::translate("s9gui::TFormMain", "All files (*.*)"),
                   QCoreApplication::translate("s9gui::TFormMain", "Sound files (%1)")
                       .arg(soundPatterns.join(' '))};
  setup.filterIndex = 3;
  std::vector<std::filesystem::path> files;
  for (const QString& path : form.prompts.OpenFiles(&form.window, setup)) {
    files.push_back(ToPath(path));
  }
  return files;
}

void SendFiles(const CommandContext& form, const std::vector<std::filesystem::path>& files) {
  // One report for the whole batch: the panes are cleared once, here, and
  // each file's send, which starts by clearing them, adds to them instead.
  form.log.ClearPanes();
  const bool keptBefore = form.keepPanes(true);
  s9::OperationReport report;
  const bool ranThrough = form.runner.RunReported("SendFileList()", [&] {
    s9::OperationControl control(form.machine, form.log);
    report = s9::SendFiles(form.machine, {files, form.options.send}, control);
  });
  form.keepPanes(keptBefore);
  if (!ranThrough) {
    CommandRunner::ShowReport(
        form.commands, s9::SingleItemReport(s9::Outcome::kFailed, {},
                                            QCoreApplication::translate("s9gui::TFormMain",
                                                                        "The files were not sent.")
                                                .toStdString()));
    return;
  }
  // The batch's one box: which file ended it, why, what it left on the
  // sampler and which files were not sent. It warns, as every refusal the
  // core tells of does, rather than marking an error.
  if (!report.Done()) {
    form.log.ShowMessage(s9::SendFilesMessage(report));
  }
}

}  // namespace s9gui
