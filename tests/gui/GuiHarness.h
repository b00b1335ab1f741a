// What the GUI tests share: a settings store of their own in a temporary folder,
// and a main window whose dialogs answer at once (message boxes are recorded,
// the port chooser picks the virtual S950, the save dialog returns a path the
// test chose) on an instant virtual line.
#pragma once

#include <QPlainTextEdit>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "core/link/Machine.h"
#include "gui/MainForm.h"
#include "gui/RegHelper.h"

// Points the per-user settings at a fresh temporary folder for its lifetime, so
// no test reads or writes the user's own settings (or another test's).
class TempSettings {
 public:
  TempSettings() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir_.path() + "/system");
  }

  bool IsValid() const { return dir_.isValid() && Location().startsWith(dir_.path() + '/'); }

  // The file the main window keeps its settings in.
  static QString Location() { return Store().fileName(); }

  // The store as the main window sees it, for writing values before a start
  // and reading them after a close.
  static QSettings Store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromLatin1(kSettingsOrganization),
                     QString::fromLatin1(kSettingsApplication));
  }

  static void Put(const QString& name, const QVariant& value) {
    QSettings store = Store();
    store.setValue(name, value);
    store.sync();
  }

 private:
  QTemporaryDir dir_;
};

// Answers the main window's dialogs and records what they were asked.
class DialogAnswers {
 public:
  QStringList messages;
  // What the port chooser answers, how often it was asked and what it was
  // told to preselect the last time.
  std::optional<s9gui::PortChoice> portAnswer = s9gui::PortChoice::Virtual();
  int portQuestions = 0;
  std::optional<s9gui::PortChoice> lastPreselected;
  // What the save dialog answers, and how it was set up the last time.
  std::optional<QString> savePath;
  std::optional<SaveDialogSetup> lastSaveSetup;
  // What the open dialog answers (empty: cancelled), and how it was set up.
  QStringList openPaths;
  std::optional<SaveDialogSetup> lastOpenSetup;

  MainFormDialogs Dialogs() {
    MainFormDialogs dialogs;
    dialogs.message = [this](const QString& text) { messages << text; };
    dialogs.yesNo = [this](const QString&, const QString& text) {
      messages << text;
      return false;
    };
    dialogs.choosePort = [this](const std::optional<s9gui::PortChoice>& previous) {
      ++portQuestions;
      lastPreselected = previous;
      return portAnswer;
    };
    dialogs.saveFile = [this](const SaveDialogSetup& setup) {
      lastSaveSetup = setup;
      return savePath;
    };
    dialogs.openFiles = [this](const SaveDialogSetup& setup) {
      lastOpenSetup = setup;
      return openPaths;
    };
    return dialogs;
  }

  std::unique_ptr<TFormMain> MakeForm(s9gui::VirtualLine line = s9gui::VirtualLine::kInstant) {
    return std::make_unique<TFormMain>(Dialogs(), line);
  }
};

inline QStringList LogLines(const TFormMain& form) {
  return form.logPane()->toPlainText().split('\n');
}

template <typename T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    qFatal("no child named %s", name);
  }
  return child;
}
