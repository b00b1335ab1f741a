#include "gui/Prompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include "gui/PortChooserDialog.h"
#include "gui/Texts.h"

namespace s9gui {

Prompts::Prompts(PromptHooks hooks) : hooks_(std::move(hooks)) {}

void Prompts::Message(QWidget* parent, const QString& text) {
  if (hooks_.message) {
    hooks_.message(text);
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(kAppTitle), text,
                              QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

bool Prompts::AskYesNo(QWidget* parent, const QString& caption, const QString& text) {
  if (hooks_.yesNo) {
    return hooks_.yesNo(caption, text);
  }
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

std::optional<QString> Prompts::SaveFile(QWidget* parent, const FileDialogSetup& setup) {
  if (hooks_.saveFile) {
    return hooks_.saveFile(setup);
  }
  const QStringList chosen = RunFileDialog(parent, setup, FileDialogKind::kSave);
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return chosen.front();
}

QStringList Prompts::OpenFiles(QWidget* parent, const FileDialogSetup& setup) {
  if (hooks_.openFiles) {
    return hooks_.openFiles(setup);
  }
  return RunFileDialog(parent, setup, FileDialogKind::kOpenFiles);
}

std::optional<PortChoice> Prompts::ChoosePort(QWidget* parent,
                                              const std::optional<PortChoice>& previous) {
  if (hooks_.choosePort) {
    return hooks_.choosePort(previous);
  }
  return PortChooserDialog::Ask(previous, parent);
}

QStringList Prompts::RunFileDialog(QWidget* parent, const FileDialogSetup& setup,
                                   FileDialogKind kind) {
  const bool save = kind == FileDialogKind::kSave;
  QFileDialog dialog(parent, setup.title);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(setup.defaultSuffix);
  dialog.setNameFilters(setup.filters);
  if (setup.filterIndex >= 0 && setup.filterIndex < setup.filters.size()) {
    dialog.selectNameFilter(setup.filters[setup.filterIndex]);
  }
  // Files to send are usually on the desktop until the user has gone
  // elsewhere; a save opens where the last one went.
  QString& folder = save ? saveFolder_ : openFolder_;
  if (!folder.isEmpty()) {
    dialog.setDirectory(folder);
  } else if (!save) {
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  }
  if (!setup.proposedName.isEmpty()) {
    dialog.selectFile(setup.proposedName);
  }
  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  const QStringList chosen = dialog.selectedFiles();
  if (!chosen.isEmpty()) {
    folder = QFileInfo(chosen.front()).absolutePath();
  }
  return chosen;
}

}  // namespace s9gui
