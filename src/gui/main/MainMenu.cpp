// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/MainMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <array>
#include <string>

#include "core/op/UserOptions.h"
#include "core/sound/PrepareSample.h"

namespace s9gui {

namespace {

constexpr const char* kContext = "s9gui::TFormMain";

QString Text(const char* source) {
  return QCoreApplication::translate(kContext, source);
}

// The option items' names and keys, by the option's store key; their captions
// are the option table's.
struct OptionItem {
  std::string_view key;
  const char* name;
  QKeyCombination keys;
};
const std::array<OptionItem, 6> kOptionItems{{
    {"SendAs12Bits", "MenuMax12BitsPerSample", Qt::CTRL | Qt::Key_F6},
    {"UseRightChan", "MenuUseRightChanForStereoSamples", Qt::CTRL | Qt::Key_F7},
    {"MixChannels", "MenuMixStereoChannels", {}},
    {"AutoRename", "MenuAutomaticallyRenameSample", Qt::CTRL | Qt::Key_F8},
    {"ForceHWFlowControl", "MenuUseHWFlowControlBelow50000Baud", Qt::CTRL | Qt::Key_F9},
    {"Write16BitWavs", "MenuWrite16BitWavs", {}},
}};

// The option table's captions, for the translators.
[[maybe_unused]] constexpr const char* kOptionCaptions[] = {
    QT_TRANSLATE_NOOP("s9gui::TFormMain", "Send as 12-bits per sample, not 14"),
    QT_TRANSLATE_NOOP("s9gui::TFormMain", "Use right channel for stereo WAVs"),
    QT_TRANSLATE_NOOP("s9gui::TFormMain", "Mix both channels of stereo files"),
    QT_TRANSLATE_NOOP("s9gui::TFormMain", "Automatically rename sample on machine"),
    QT_TRANSLATE_NOOP("s9gui::TFormMain", "Use hardware flow-control below 50,000 baud"),
    QT_TRANSLATE_NOOP("s9gui::TFormMain", "Write 16-bit WAV files (for other programs)"),
};

// The rates offered for sending; 0 sends each file at its own rate (a file
// above what the sampler holds still goes at 48 or 44.1 kHz).
constexpr std::array<int, 9> kSendRates{0, 48000, 44100, 32000, 24000, 22050, 16000, 11025, 8000};

constexpr std::string_view kRightChannelKey = "UseRightChan";
constexpr std::string_view kMixKey = "MixChannels";
constexpr std::string_view kSendRateKey = "SendRate";

struct MenuAction {
  enum class Place {
    kMenu,     // an item of the menu
    kOptions,  // where the option items go in the menu (no item of its own)
    kBar,      // an item of the menu bar itself
  };
  Place place;
  const char* name;
  const char* caption;
  // The first key is the item's own, shown in the menu; a second one is the
  // key other programs use for the same kind of command.
  QList<QKeySequence> keys;
  std::function<void()> MainMenuCommands::*run;
  // The name of a separator put before the item, if any.
  const char* separatorBefore = nullptr;
  // The key works from every window of the program, not only the main one.
  bool everyWindow = false;
  // The desktop's key for this kind of command, where it has one; `keys`
  // elsewhere.
  QKeySequence::StandardKey desktopKey = QKeySequence::UnknownKey;
};

using Place = MenuAction::Place;
using C = MainMenuCommands;

// Ctrl+F1 belongs to "Change COM port" and F1 to "Help": the menu bar's
// "Menu" and the item "About" had the same keys, and a key that two items
// claim triggers neither. The editors' keys work from every window, the
// editors too (none of them has these keys): an editor open beside another is
// asked for from where the user works. Quit comes last, where a File menu has
// it, on the desktop's key (none on Windows: Ctrl+Q).
const MenuAction kActions[] = {
    {Place::kMenu,
     "MenuGetCatalog",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "&Get list of samples and programs"),
     {Qt::CTRL | Qt::Key_F2, Qt::Key_F5},
     &C::getCatalog},
    {Place::kMenu,
     "MenuPutSample",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "&Send to machine (.wav .aki .prg files)"),
     {Qt::CTRL | Qt::Key_F3, Qt::CTRL | Qt::Key_O},
     &C::sendFiles,
     "N1"},
    {Place::kMenu,
     "MenuGetSample",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "&Receive sample from machine (.wav .aki file)"),
     {Qt::CTRL | Qt::Key_F4, Qt::CTRL | Qt::Key_S},
     &C::getSample,
     "N2"},
    {Place::kMenu,
     "MenuGetPrograms",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Receive &programs from machine (.prg file)"),
     {Qt::CTRL | Qt::Key_F5},
     &C::getPrograms},
    // The options for sending, then how received samples are saved.
    {Place::kOptions, nullptr, nullptr, {}, nullptr, "N3"},
    {Place::kMenu,
     "MenuMakeOrEditProgram",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Make/Edit Program"),
     {Qt::CTRL | Qt::Key_F10},
     &C::programEditor,
     "N5",
     true},
    {Place::kMenu,
     "MenuEditSampleParameters",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Edit Sample Parameters"),
     {Qt::CTRL | Qt::Key_F11},
     &C::sampleEditor,
     nullptr,
     true},
    {Place::kMenu,
     "MenuEditOverallSettings",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Edit Overall Settings"),
     {Qt::CTRL | Qt::Key_F12},
     &C::settingsEditor,
     nullptr,
     true},
    {Place::kMenu,
     "MenuChangeComPort",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Change COM port"),
     {Qt::CTRL | Qt::Key_F1},
     &C::changePort,
     "N4"},
    {Place::kMenu, "MenuAbout", QT_TRANSLATE_NOOP("s9gui::TFormMain", "&About"), {}, &C::about},
    {Place::kMenu,
     "MenuBackUpSampler",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "&Back up the sampler…"),
     {},
     &C::backUp,
     "N6"},
    {Place::kMenu,
     "MenuRestoreBackup",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Res&tore a backup…"),
     {},
     &C::restore},
    {Place::kMenu,
     "MenuQuit",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "&Quit"),
     {Qt::CTRL | Qt::Key_Q},
     &C::quit,
     "N7",
     false,
     QKeySequence::Quit},
    {Place::kBar,
     "MainMenuHelp",
     QT_TRANSLATE_NOOP("s9gui::TFormMain", "Help"),
     {Qt::Key_F1},
     &C::help},
    {Place::kBar, "MenuClear", QT_TRANSLATE_NOOP("s9gui::TFormMain", "Clear"), {}, &C::clear},
};

void Separator(QMenu* menu, const char* name) {
  menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

}  // namespace

MainMenu::MainMenu(QMainWindow& window, s9::UserOptions& options, const MainMenuCommands& commands,
                   std::function<void(std::string_view key)> optionChanged)
    : QObject(&window), options_(options), optionChanged_(std::move(optionChanged)) {
  QMenuBar* bar = window.menuBar();
  QMenu* menu = bar->addMenu(Text(QT_TRANSLATE_NOOP("s9gui::TFormMain", "Menu")));
  menu->setObjectName("S9001");
  for (const MenuAction& row : kActions) {
    if (row.separatorBefore != nullptr) {
      Separator(menu, row.separatorBefore);
    }
    if (row.place == Place::kOptions) {
      AddOptionItems(menu);
      continue;
    }
    QAction* action = row.place == Place::kBar ? bar->addAction(Text(row.caption))
                                               : menu->addAction(Text(row.caption));
    action->setObjectName(QString::fromLatin1(row.name));
    QList<QKeySequence> keys = row.keys;
    if (row.desktopKey != QKeySequence::UnknownKey &&
        !QKeySequence::keyBindings(row.desktopKey).isEmpty()) {
      keys = QKeySequence::keyBindings(row.desktopKey);
    }
    action->setShortcuts(keys);
    if (row.everyWindow) {
      action->setShortcutContext(Qt::ApplicationShortcut);
    }
    connect(action, &QAction::triggered, this, [run = commands.*row.run] { run(); });
  }
}

void MainMenu::AddOptionItems(QMenu* menu) {
  // Which channel of a stereo file goes is one choice: the left one (neither
  // item checked), the right one, or both mixed. Checking one item unchecks
  // the other; unchecking the checked one goes back to the left channel.
  auto* channels = new QActionGroup(menu);
  channels->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (const s9::UserOptionRow& row : s9::UserOptionTable()) {
    if (row.key == kSendRateKey) {
      BuildSendRateMenu(menu);
      continue;
    }
    const auto item = std::find_if(kOptionItems.begin(), kOptionItems.end(),
                                   [&](const OptionItem& i) { return i.key == row.key; });
    if (item == kOptionItems.end() || row.menuCaption.empty()) {
      continue;
    }
    const std::string caption(row.menuCaption);
    QAction* action = menu->addAction(Text(caption.c_str()));
    action->setObjectName(QString::fromLatin1(item->name));
    if (item->keys.key() != Qt::Key_unknown) {
      action->setShortcut(item->keys);
    }
    action->setCheckable(true);
    if (row.key == kRightChannelKey || row.key == kMixKey) {
      channels->addAction(action);
    }
    // The item has flipped its own check mark already.
    connect(action, &QAction::triggered, this,
            [this, &row](bool checked) { OptionTriggered(row, checked); });
    optionItems_.emplace_back(&row, action);
  }
}

void MainMenu::OptionTriggered(const s9::UserOptionRow& row, bool checked) {
  s9::SetOptionValue(row, options_, checked ? 1 : 0);
  if (row.key == kRightChannelKey) {
    // Checked, it has unchecked the mix; unchecked, the left channel goes.
    options_.send.mixChannels = false;
  } else if (row.key == kMixKey && !checked) {
    // While both are mixed the channel option does not matter and keeps its
    // value; unchecked, the left channel goes, as neither item checked says.
    options_.send.useRightChannel = false;
  }
  if (optionChanged_) {
    optionChanged_(row.key);
  }
}

void MainMenu::BuildSendRateMenu(QMenu* menu) {
  sendRate_ = menu->addMenu(Text(QT_TRANSLATE_NOOP("s9gui::TFormMain", "Send at sample rate")));
  sendRate_->setObjectName("MenuSendRate");
  auto* group = new QActionGroup(sendRate_);
  group->setExclusive(true);
  for (const int rate : kSendRates) {
    AddSendRate(rate);
  }
}

QAction* MainMenu::AddSendRate(int rate) {
  QAction* action =
      sendRate_->addAction(rate == 0 ? Text(QT_TRANSLATE_NOOP("s9gui::TFormMain", "as recorded"))
                                     : QString::number(rate));
  action->setObjectName(rate == 0 ? QStringLiteral("MenuSendRateAsRecorded")
                                  : QStringLiteral("MenuSendRate%1").arg(rate));
  action->setCheckable(true);
  action->setData(rate);
  sendRate_->findChild<QActionGroup*>()->addAction(action);
  connect(action, &QAction::triggered, this, [this, rate] { options_.send.sendRate = rate; });
  return action;
}

void MainMenu::ShowOptions() {
  for (const auto& [row, action] : optionItems_) {
    bool checked = s9::OptionValue(*row, options_) != 0;
    if (row->key == kRightChannelKey) {
      // Mixing wins over the right channel, also when a store from before the
      // two were one choice has both set.
      checked = checked && !options_.send.mixChannels;
    }
    action->setChecked(checked);
  }
  int& sendRate = options_.send.sendRate;
  if (sendRate != 0 && !s9::SendRateProblem(sendRate).empty()) {
    sendRate = 0;
  }
  QAction* chosen = nullptr;
  for (QAction* action : sendRate_->actions()) {
    if (action->data().toInt() == sendRate) {
      chosen = action;
    }
  }
  if (chosen == nullptr) {
    chosen = AddSendRate(sendRate);
  }
  chosen->setChecked(true);
}

}  // namespace s9gui
