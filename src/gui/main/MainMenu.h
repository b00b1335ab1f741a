// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's menu, built from a table of actions: one row per item
// (object name, caption, keys, what it runs), and the checkable options from
// the core's option table (UserOptionTable), whose items set the option they
// show. The window gives the rows; this builds them in one loop.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <functional>
#include <span>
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

struct MenuAction {
  enum class Place {
    kMenu,     // an item of the menu
    kOptions,  // where the option items go in the menu (no item of its own)
    kBar,      // an item of the menu bar itself
  };
  Place place = Place::kMenu;
  const char* name = nullptr;
  // Marked with QT_TRANSLATE_NOOP("s9gui::TFormMain", ...).
  const char* caption = nullptr;
  // The first key is the item's own, shown in the menu; a second one is the
  // key other programs use for the same kind of command.
  QList<QKeySequence> keys;
  std::function<void()> run;
  // The name of a separator put before the item, if any.
  const char* separatorBefore = nullptr;
  // The key works from every window of the program, not only the main one.
  bool everyWindow = false;
};

class MainMenu : public QObject {
 public:
  // `optionChanged` hears the store key of each option the user sets.
  MainMenu(QMainWindow& window, s9::UserOptions& options, std::span<const MenuAction> actions,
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
