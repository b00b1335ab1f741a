// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu, built from a table of actions: one row per item
// (object name, caption, keys, which of the window's commands it runs), and
// the checkable options from the core's option table (UserOptionTable), whose
// items set the option they show.
#pragma once

#include <QObject>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

namespace s9 {
struct UserOptionRow;
struct UserOptions;
}  // namespace s9

namespace s9gui {

// What the items of the menu run, given by the window.
struct MainMenuCommands {
  std::function<void()> getCatalog, sendFiles, getSample, getPrograms;
  std::function<void()> programEditor, sampleEditor, settingsEditor;
  std::function<void()> changePort, about, backUp, restore, quit, help, clear;
};

class MainMenu : public QObject {
 public:
  // `optionChanged` hears the store key of each option the user sets.
  MainMenu(QMainWindow& window, s9::UserOptions& options, const MainMenuCommands& commands,
           std::function<void(std::string_view key)> optionChanged);

  // The check marks as the options stand (after the store was read). A send
  // rate the sampler cannot take is dropped; one it takes but the menu does
  // not offer gets an item.
  void ShowOptions();

 private:
  void AddOptionItems(QMenu* menu);
  void BuildSendRateMenu(QMenu* menu);
  QAction* AddSendRate(int rate);
  void OptionTriggered(const s9::UserOptionRow& row, bool checked);

  s9::UserOptions& options_;
  std::function<void(std::string_view key)> optionChanged_;
  std::vector<std::pair<const s9::UserOptionRow*, QAction*>> optionItems_;
  QMenu* sendRate_ = nullptr;
};

}  // namespace s9gui
