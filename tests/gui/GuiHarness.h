// SPDX-License-Identifier: GPL-3.0-or-later
// What the GUI tests share: a settings store of their own in a temporary folder,
// and a main window whose dialogs answer at once (message boxes are recorded,
// the port chooser picks the virtual S950, the save dialog returns a path the
// test chose) on an instant virtual line.
#pragma once

#include <QAction>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/link/Machine.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "gui/Prompts.h"
#include "gui/RegHelper.h"
#include "gui/main/MainForm.h"

using s9gui::FileDialogSetup;
using s9gui::PromptHooks;
using s9gui::TFormMain;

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
                     QString::fromLatin1(s9gui::kSettingsOrganization),
                     QString::fromLatin1(s9gui::kSettingsApplication));
  }

  static void Put(const QString& name, const QVariant& value) {
    QSettings store = Store();
    store.setValue(name, value);
    store.sync();
  }

 private:
  QTemporaryDir dir_;
};

// Answers the dialogs of every window and records what they were asked.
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
  std::optional<FileDialogSetup> lastSaveSetup;
  // What the open dialog answers (empty: cancelled), and how it was set up.
  QStringList openPaths;
  std::optional<FileDialogSetup> lastOpenSetup;
  // What yes/no questions are answered.
  bool answerYes = false;
  // What the folder dialog answers (nothing: cancelled), and how often it was
  // shown.
  std::optional<QString> folderAnswer;
  int folderQuestions = 0;

  PromptHooks Dialogs() {
    PromptHooks dialogs;
    dialogs.message = [this](const QString& text) { messages << text; };
    dialogs.yesNo = [this](const QString&, const QString& text) {
      messages << text;
      return answerYes;
    };
    dialogs.choosePort = [this](const std::optional<s9gui::PortChoice>& previous) {
      ++portQuestions;
      lastPreselected = previous;
      return portAnswer;
    };
    dialogs.saveFile = [this](const FileDialogSetup& setup) {
      lastSaveSetup = setup;
      return savePath;
    };
    dialogs.openFiles = [this](const FileDialogSetup& setup) {
      lastOpenSetup = setup;
      return openPaths;
    };
    dialogs.chooseFolder = [this](const QString&) {
      ++folderQuestions;
      return folderAnswer;
    };
    return dialogs;
  }

  // The same, with the yes/no questions recorded as "caption|text" in
  // `questions` instead (answered with answerYes all the same).
  PromptHooks DialogsRecordingQuestions(QStringList& questions) {
    PromptHooks dialogs = Dialogs();
    dialogs.yesNo = [this, &questions](const QString& caption, const QString& text) {
      questions << caption + "|" + text;
      return answerYes;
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

// Calls `step` when the sampler has sent its `packet`th data packet.
inline void AtPacketToComputer(TFormMain& form, int packet, std::function<void()> step) {
  auto count = std::make_shared<int>(0);
  form.port().virtualSampler().SetObserver(
      [=](s9::MessageDirection direction, std::span<const uint8_t> bytes) {
        if (direction == s9::MessageDirection::kToComputer &&
            bytes.size() == s9::kDataPacketLength && ++*count == packet) {
          step();
        }
      });
}

// Calls `step` when the computer sends the sampler a request of `function`
// (the second one when `nth` is 2, and so on).
inline void AtRequestToSampler(TFormMain& form, uint8_t function, std::function<void()> step,
                               int nth = 1) {
  auto count = std::make_shared<int>(0);
  form.port().virtualSampler().SetObserver(
      [=](s9::MessageDirection direction, std::span<const uint8_t> bytes) {
        if (direction == s9::MessageDirection::kFromComputer && bytes.size() > 3 &&
            bytes[0] == 0xF0 && bytes[1] == 0x47 && bytes[3] == function && ++*count == nth) {
          step();
        }
      });
}

template <typename T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) {
    qFatal("no child named %s", name);
  }
  return child;
}

// Plugs the editor's factory into the main window and opens the editor from
// its menu item, as the user does. The newest one: each use of the item opens
// another.
template <typename Editor>
QPointer<Editor> OpenFromMenu(TFormMain& form, s9gui::EditorKind kind, s9gui::EditorFactory factory,
                              const char* menuItem) {
  form.SetEditorFactory(kind, std::move(factory));
  Child<QAction>(form, menuItem)->trigger();
  const QList<Editor*> editors = form.findChildren<Editor*>();
  if (editors.isEmpty()) {
    qFatal("%s opened no editor", menuItem);
  }
  return editors.last();
}

// How often the computer sent the virtual S950 a message of `function`.
inline int MessagesSent(TFormMain& form, uint8_t function) {
  const std::vector<uint8_t>& sent = form.port().virtualPort().SentBytes();
  const uint8_t head[] = {0xF0, 0x47, 0x00, function, 0x40};
  int count = 0;
  for (auto it = sent.begin();
       (it = std::search(it, sent.end(), std::begin(head), std::end(head))) != sent.end(); ++it) {
    ++count;
  }
  return count;
}

// A MIDI line for the tests, with no sound system: each line opened is a port
// on this virtual S950 of its own (the sampler at the far end of the line),
// on instant virtual time. It must outlive the window whose port uses it.
struct FakeMidiLine {
  s9::VirtualSampler sampler = s9::VirtualSampler::WithDemoContent();
  // The lines opened, in order.
  QStringList opened;
  // The channel byte of every Akai exclusive message the sampler heard.
  std::vector<uint8_t> channels;

  FakeMidiLine(const FakeMidiLine&) = delete;
  FakeMidiLine& operator=(const FakeMidiLine&) = delete;
  FakeMidiLine() {
    sampler.SetObserver([this](s9::MessageDirection direction, std::span<const uint8_t> bytes) {
      if (direction == s9::MessageDirection::kFromComputer && bytes.size() > 4 &&
          bytes[0] == s9::BEX && bytes[1] == s9::kAkaiId) {
        channels.push_back(bytes[2]);
      }
    });
  }

  s9gui::MidiOpener Opener() {
    return [this](const QString& line) {
      opened << line;
      return std::make_unique<s9::SimulatedPort>(sampler);
    };
  }
};
