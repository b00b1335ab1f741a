// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Prompts.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <filesystem>
#include <system_error>

#include "gui/PortChooserDialog.h"
#include "gui/TextConversions.h"
#include "gui/Texts.h"

namespace s9gui {

// The core's busy guard says the same (Machine::IsBusy): one text, as the core
// gives it.
const char kBusyAnswer[] = "Communications busy. Try Again...";

namespace {

// The chosen files as paths' texts. Taken from the dialog's URLs, which keep
// a name's bytes where they are not UTF-8 (a native dialog gives them so);
// the names the dialog gives as text have such bytes turned into U+FFFD.
QStringList ChosenPaths(const QFileDialog& dialog) {
  QStringList paths;
  for (const QUrl& url : dialog.selectedUrls()) {
    if (const QString path = PathTextOfUrl(url); !path.isEmpty()) {
      paths << path;
    }
  }
  return paths;
}

// The folder a chosen path is in.
QString FolderOf(const QString& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(ToPath(path), ec);
  return FromPath((ec ? ToPath(path) : absolute).parent_path());
}

// A box that leaves the keyboard where it was. It asks not to be activated
// when shown and not to take the focus; where the window system activates it
// all the same (some window managers, the offscreen platform), it hands the
// activation straight back to the window that was active before it.
class NonActivatingBox : public QMessageBox {
 public:
  NonActivatingBox(const QString& text, QWidget* parent)
      : QMessageBox(QMessageBox::Information, Tr(kAppTitle), text, QMessageBox::Ok, parent),
        workingWindow_(QApplication::activeWindow()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    setWindowModality(Qt::NonModal);
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WindowActivate && workingWindow_ && workingWindow_ != this) {
      // After the activation has been handled, not inside it.
      QTimer::singleShot(0, workingWindow_.data(), [window = workingWindow_] {
        if (window && window->isVisible()) {
          window->activateWindow();
        }
      });
    }
    return QMessageBox::event(event);
  }

 private:
  QPointer<QWidget> workingWindow_;
};

}  // namespace

Prompts::Prompts(PromptHooks hooks) : hooks_(std::move(hooks)) {}

Prompts::~Prompts() {
  // The box belongs to its window, which may outlive this by a moment.
  QObject::disconnect(busyBoxGone_);
}

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::kWarning:
      return QMessageBox::Warning;
    case MessageKind::kError:
      return QMessageBox::Critical;
    case MessageKind::kInformation:
      break;
  }
  return QMessageBox::Information;
}

}  // namespace

void Prompts::Message(QWidget* parent, const QString& text, MessageKind kind) {
  if (text == QLatin1String(kBusyAnswer)) {
    Busy(parent, text);
    return;
  }
  if (hooks_.message) {
    hooks_.message(text);
    return;
  }
  auto* box = new QMessageBox(IconOf(kind), Tr(kAppTitle), text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

void Prompts::Busy(QWidget* parent, const QString& text) {
  if (busyNotice_) {
    busyNotice_(text);
  }
  if (hooks_.message) {
    hooks_.message(text);
    return;
  }
  // One is enough: a second click says nothing new. One the user has closed
  // may still wait to be deleted.
  if (busyBox_ && busyBox_->isVisible()) {
    return;
  }
  busyBox_ = new NonActivatingBox(text, parent);
  busyBox_->setObjectName(QStringLiteral("BusyAnswer"));
  // However the box goes (OK, Escape, the command's end), the status bar no
  // longer says it.
  busyBoxGone_ = QObject::connect(busyBox_, &QDialog::finished, busyBox_, [this] {
    if (busyNotice_) {
      busyNotice_({});
    }
  });
  busyBox_->show();
}

void Prompts::BusyEnded() {
  CloseBusyAnswer();
  if (busyNotice_) {
    busyNotice_({});
  }
}

bool Prompts::CloseBusyAnswer() {
  if (!busyBox_ || !busyBox_->isVisible()) {
    return false;
  }
  busyBox_->close();
  return true;
}

// The dialog runs a nested event loop until it is answered, and Escape counts as No whichever
// button is the default. The hook is not told of defaultNo.
bool Prompts::AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                       bool defaultNo) {
  if (hooks_.yesNo) {
    return hooks_.yesNo(caption, text);
  }
  return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                               defaultNo ? QMessageBox::No : QMessageBox::Yes) == QMessageBox::Yes;
}

// With a hook, `done` runs before this call returns; with a box it runs afterwards, from the box's
// finished signal. Callers must be ready for both orders.
void Prompts::AskYesNoLater(QWidget* parent, const QString& caption, const QString& text,
                            bool defaultNo, std::function<void(bool yes)> done) {
  if (hooks_.yesNo) {
    done(hooks_.yesNo(caption, text));
    return;
  }
  auto* box = new QMessageBox(QMessageBox::Question, caption, text,
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)] {
    // Anything but a click on Yes, closing the box included, answers false.
    done(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->open();
}

FileDialogSetup Prompts::WithStartFolder(const FileDialogSetup& setup, FileDialogKind kind) const {
  FileDialogSetup started = setup;
  started.startFolder = kind == FileDialogKind::kSave ? saveFolder_ : openFolder_;
  return started;
}

void Prompts::NoteChosen(FileDialogKind kind, const QString& path) {
  if (path.isEmpty()) {
    return;
  }
  (kind == FileDialogKind::kSave ? saveFolder_ : openFolder_) = FolderOf(path);
}

void Prompts::RestoreFolders(const QString& openFolder, const QString& saveFolder) {
  // A folder on a drive that is gone, or one the user removed, would leave
  // the dialog wherever the system puts it; its own default is better.
  const auto usable = [](const QString& folder) {
    std::error_code ec;
    return !folder.isEmpty() && std::filesystem::is_directory(ToPath(folder), ec) ? folder
                                                                                  : QString();
  };
  openFolder_ = usable(openFolder);
  saveFolder_ = usable(saveFolder);
}

std::optional<QString> Prompts::SaveFile(QWidget* parent, const FileDialogSetup& setup) {
  const FileDialogSetup started = WithStartFolder(setup, FileDialogKind::kSave);
  if (hooks_.saveFile) {
    std::optional<QString> chosen = hooks_.saveFile(started);
    NoteChosen(FileDialogKind::kSave, chosen.value_or(QString()));
    return chosen;
  }
  const QStringList chosen = RunFileDialog(parent, started, FileDialogKind::kSave);
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  return chosen.front();
}

QStringList Prompts::OpenFiles(QWidget* parent, const FileDialogSetup& setup) {
  const FileDialogSetup started = WithStartFolder(setup, FileDialogKind::kOpenFiles);
  if (hooks_.openFiles) {
    QStringList chosen = hooks_.openFiles(started);
    NoteChosen(FileDialogKind::kOpenFiles, chosen.value(0));
    return chosen;
  }
  return RunFileDialog(parent, started, FileDialogKind::kOpenFiles);
}

void Prompts::SaveFileLater(QWidget* parent, const FileDialogSetup& setup,
                            std::function<void(std::optional<QString>)> done) {
  const FileDialogSetup started = WithStartFolder(setup, FileDialogKind::kSave);
  if (hooks_.saveFile) {
    std::optional<QString> chosen = hooks_.saveFile(started);
    NoteChosen(FileDialogKind::kSave, chosen.value_or(QString()));
    done(std::move(chosen));
    return;
  }
  FileDialogLater(parent, started, FileDialogKind::kSave, std::move(done));
}

void Prompts::OpenFileLater(QWidget* parent, const FileDialogSetup& setup,
                            std::function<void(std::optional<QString>)> done) {
  const FileDialogSetup started = WithStartFolder(setup, FileDialogKind::kOpenFile);
  if (hooks_.openFiles) {
    const QStringList chosen = hooks_.openFiles(started);
    NoteChosen(FileDialogKind::kOpenFile, chosen.value(0));
    done(chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.front()));
    return;
  }
  FileDialogLater(parent, started, FileDialogKind::kOpenFile, std::move(done));
}

void Prompts::FileDialogLater(QWidget* parent, const FileDialogSetup& setup, FileDialogKind kind,
                              std::function<void(std::optional<QString>)> done) {
  QFileDialog* dialog = MakeFileDialog(parent, setup, kind);
  QObject::connect(dialog, &QFileDialog::finished, dialog,
                   [this, dialog, kind, done = std::move(done)](int result) {
                     const QStringList chosen = ChosenPaths(*dialog);
                     if (result != QDialog::Accepted || chosen.isEmpty()) {
                       done(std::nullopt);
                       return;
                     }
                     NoteChosen(kind, chosen.front());
                     done(chosen.front());
                   });
  dialog->open();
}

std::optional<PortChoice> Prompts::ChoosePort(QWidget* parent,
                                              const std::optional<PortChoice>& previous) {
  if (hooks_.choosePort) {
    return hooks_.choosePort(previous);
  }
  return PortChooserDialog::Ask(previous, parent);
}

QFileDialog* Prompts::MakeFileDialog(QWidget* parent, const FileDialogSetup& setup,
                                     FileDialogKind kind) {
  const bool save = kind == FileDialogKind::kSave;
  auto* dialog = new QFileDialog(parent, setup.title);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save                                ? QFileDialog::AnyFile
                      : kind == FileDialogKind::kOpenFile ? QFileDialog::ExistingFile
                                                          : QFileDialog::ExistingFiles);
  dialog->setOption(QFileDialog::DontConfirmOverwrite, save && !setup.confirmOverwrite);
  dialog->setDefaultSuffix(setup.defaultSuffix);
  dialog->setNameFilters(setup.filters);
  if (setup.filterIndex >= 0 && setup.filterIndex < setup.filters.size()) {
    dialog->selectNameFilter(setup.filters[setup.filterIndex]);
  }
  // Files to send are usually on the desktop until the user has gone
  // elsewhere; a save opens where the last one went.
  if (!setup.startFolder.isEmpty()) {
    dialog->setDirectoryUrl(UrlOfPathText(setup.startFolder));
  } else if (!save) {
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  }
  if (!setup.proposedName.isEmpty()) {
    dialog->selectFile(setup.proposedName);
  }
  return dialog;
}

std::optional<QString> Prompts::ChooseFolder(QWidget* parent, const QString& title, FolderUse use) {
  // A backup's folder is something saved: the next save opens beside it.
  const auto note = [&](const std::optional<QString>& chosen) {
    if (use == FolderUse::kSave && chosen) {
      NoteChosen(FileDialogKind::kSave, *chosen);
    }
  };
  if (hooks_.chooseFolder) {
    std::optional<QString> chosen = hooks_.chooseFolder(title);
    note(chosen);
    return chosen;
  }
  // Where the last folder was chosen; before that, a backup starts where
  // things were last saved. The documents folder at first, where there is
  // one.
  QString start = chosenFolder_;
  if (start.isEmpty() && use == FolderUse::kSave) {
    start = saveFolder_;
  }
  if (start.isEmpty()) {
    start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QFileInfo(start).isDir()) {
      start = QDir::homePath();
    }
  }
  // As a URL both ways, so that a folder whose name is not UTF-8 keeps its
  // bytes (TextConversions.h).
  const QString chosen = PathTextOfUrl(QFileDialog::getExistingDirectoryUrl(
      parent, title, UrlOfPathText(start), QFileDialog::ShowDirsOnly, {QStringLiteral("file")}));
  if (chosen.isEmpty()) {
    return std::nullopt;
  }
  chosenFolder_ = FolderOf(chosen);
  note(chosen);
  return chosen;
}

QStringList Prompts::RunFileDialog(QWidget* parent, const FileDialogSetup& setup,
                                   FileDialogKind kind) {
  QPointer<QFileDialog> dialog = MakeFileDialog(parent, setup, kind);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (dialog.isNull()) {
    return {};  // its window went while it was up
  }
  const QStringList chosen = accepted ? ChosenPaths(*dialog) : QStringList();
  delete dialog;
  NoteChosen(kind, chosen.value(0));
  return chosen;
}

}  // namespace s9gui
