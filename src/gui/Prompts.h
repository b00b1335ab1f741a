// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs every window of the application shows: a message, a yes/no
// question, the open and save dialogs and "Select Port". Each is given the
// window that asks as its parent. There is one Prompts for the whole
// application (the main window owns it and hands it to every editor), so the
// file dialogs open where the user last was, whichever window asks; the main
// window keeps those folders in the settings for the next run.
//
// Tests give their own answers through PromptHooks, so every window's tests
// answer dialogs the same way and nothing waits for a user.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "gui/ChoosablePort.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace s9gui {

// What the busy guard answers a command tried while another talks to the
// sampler.
extern const char kBusyAnswer[];

// How an open or save dialog is set up.
struct FileDialogSetup {
  QString title;
  QString defaultSuffix;
  QStringList filters;  // e.g. "WAV files (*.wav)"
  int filterIndex = 0;  // the preselected filter, counted from 0
  QString proposedName;
  // A save dialog asks before the user picks an existing file; off where the
  // command adds to the file rather than replacing it.
  bool confirmOverwrite = true;
  // Filled in by Prompts, not by the caller: the folder the dialog opens in,
  // the last one chosen for its kind (open or save); empty when there is none
  // yet.
  QString startFolder;
};

// What a message box tells: a plain message (the information icon), a warning
// (something was refused or went wrong on the way: the warning icon) or a
// failed command (the critical icon).
enum class MessageKind { kInformation, kWarning, kError };

// What a folder is chosen for: to write into (a backup: the next save opens
// beside it) or to read from.
enum class FolderUse { kSave, kOpen };

// Answers in place of the real dialogs. One left empty shows the real dialog.
struct PromptHooks {
  std::function<void(const QString& text)> message;
  std::function<bool(const QString& caption, const QString& text)> yesNo;
  // "Select Port"; nothing when cancelled.
  PortChooser choosePort;
  // The save dialog; the chosen path, or nothing when cancelled.
  std::function<std::optional<QString>(const FileDialogSetup&)> saveFile;
  // The open dialog for several existing files; empty when cancelled.
  std::function<QStringList(const FileDialogSetup&)> openFiles;
  // The folder dialog, given its title; nothing when cancelled.
  std::function<std::optional<QString>(const QString& title)> chooseFolder;
};

class Prompts {
 public:
  explicit Prompts(PromptHooks hooks = {});
  ~Prompts();

  Prompts(const Prompts&) = delete;
  Prompts& operator=(const Prompts&) = delete;

  // A box with an OK button, shown and left: it never waits for the user, so
  // it may open while a command waits on the line without holding it up.
  // Not modal either, so that the other windows keep working and several
  // boxes may be up at once. Escape in the box closes it, and only it.
  // The busy guard's answer (kBusyAnswer) goes to Busy, whichever window
  // shows it.
  void Message(QWidget* parent, const QString& text, MessageKind kind = MessageKind::kInformation);

  // The busy guard's answer. It comes while a transfer runs, as often as the
  // user clicks, and it must not take the keyboard from the window the user
  // works in: the shortcuts must still reach their window once the command
  // is done (they only reach the active window). So the box opens without
  // being activated and never takes the focus, there is at most one, and it
  // goes by itself when the command that was running ends (BusyEnded). As it
  // cannot have the focus, Escape in the window the user works in closes it
  // (CloseBusyAnswer) before it does anything else. The notice (the main
  // window's status bar) says the same for as long as the box is up.
  void Busy(QWidget* parent, const QString& text);
  // No command runs any more: the busy answer goes.
  void BusyEnded();
  // Closes the busy answer; false when none was up.
  bool CloseBusyAnswer();
  // Told the busy answer's text when it comes, and an empty text when it goes.
  void SetBusyNotice(std::function<void(const QString& text)> notice) {
    busyNotice_ = std::move(notice);
  }

  // A question needs its answer before the caller goes on, so this box is
  // modal and runs its own event loop. That is only safe because nothing asks
  // while a command waits on the line: a step that asks must ask before it
  // starts talking to the sampler.
  // `defaultNo`: Enter answers No, for a question whose Yes destroys something.
  bool AskYesNo(QWidget* parent, const QString& caption, const QString& text,
                bool defaultNo = false);

  // The same question, the save dialog and the open dialog for one existing
  // file, without waiting: each is modal to `parent` but runs no event loop
  // of its own, and `done` gets the answer from the event loop once the user
  // has given it (at once when the tests answer). For commands that may run
  // while another window's command waits on the line, which a nested loop
  // would hold up until the user answered.
  void AskYesNoLater(QWidget* parent, const QString& caption, const QString& text, bool defaultNo,
                     std::function<void(bool yes)> done);
  void SaveFileLater(QWidget* parent, const FileDialogSetup& setup,
                     std::function<void(std::optional<QString>)> done);
  void OpenFileLater(QWidget* parent, const FileDialogSetup& setup,
                     std::function<void(std::optional<QString>)> done);

  // The save dialog (it asks itself whether an existing file may be
  // replaced); nothing when cancelled.
  std::optional<QString> SaveFile(QWidget* parent, const FileDialogSetup& setup);
  // The open dialog for one or more existing files; empty when cancelled.
  QStringList OpenFiles(QWidget* parent, const FileDialogSetup& setup);

  // A folder dialog (a backup's folder), which may also make a new folder;
  // nothing when cancelled. It opens where the last folder was chosen.
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& title,
                                      FolderUse use = FolderUse::kOpen);

  // The folders the open dialogs (files to send and to load) and the save
  // dialogs (received samples, programs, backups) last chose from, empty
  // while there is none; the next dialog of the kind opens there.
  const QString& OpenFolder() const { return openFolder_; }
  const QString& SaveFolder() const { return saveFolder_; }
  // The folders of an earlier run; one that is no longer there is left out.
  void RestoreFolders(const QString& openFolder, const QString& saveFolder);

  // "Select Port", with `previous` preselected; nothing when cancelled.
  std::optional<PortChoice> ChoosePort(QWidget* parent, const std::optional<PortChoice>& previous);

 private:
  enum class FileDialogKind { kSave, kOpenFiles, kOpenFile };
  // Shows the dialog and waits for the user; the chosen paths, empty when
  // cancelled. The folder of the choice is where the next dialog of its kind
  // opens.
  QStringList RunFileDialog(QWidget* parent, const FileDialogSetup& setup, FileDialogKind kind);
  // Opens the dialog and hands the chosen path to `done` when it is finished.
  void FileDialogLater(QWidget* parent, const FileDialogSetup& setup, FileDialogKind kind,
                       std::function<void(std::optional<QString>)> done);
  // `setup` with the folder its kind of dialog starts in.
  FileDialogSetup WithStartFolder(const FileDialogSetup& setup, FileDialogKind kind) const;
  // A path was chosen: the next dialog of its kind opens in its folder.
  void NoteChosen(FileDialogKind kind, const QString& path);
  // The dialog set up for `setup`, not shown yet.
  QFileDialog* MakeFileDialog(QWidget* parent, const FileDialogSetup& setup, FileDialogKind kind);

  PromptHooks hooks_;
  // The busy answer on show, if any, and what clears the notice when it goes.
  QPointer<QMessageBox> busyBox_;
  QMetaObject::Connection busyBoxGone_;
  std::function<void(const QString& text)> busyNotice_;
  // The folders the save and open dialogs showed last.
  QString saveFolder_;
  QString openFolder_;
  QString chosenFolder_;
};

}  // namespace s9gui
