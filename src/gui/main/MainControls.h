// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls as it is designed: the baud box above the list
// of samples on the left, the log on the right, and the status bar with the
// progress bar, the Stop button and the busy notice; and the progress bar's
// reading of a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/link/TransferEstimate.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMainWindow;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace s9gui {

struct MainControls {
  QComboBox* baudBox = nullptr;
  QListWidget* samples = nullptr;
  QPlainTextEdit* log = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* stop = nullptr;
  QLabel* busyNotice = nullptr;
};

// Lays the controls out in `window` (its central widget and status bar).
MainControls BuildMainControls(QMainWindow& window);

// The designed client area, with the menu bar and the status bar around it,
// in the middle of the screen.
void PlaceMainWindow(QMainWindow& window);

// The progress bar over a transfer: packets done of all, and the time left.
class TransferBar {
 public:
  explicit TransferBar(QProgressBar*& bar) : bar_(bar) {}

  void Progress(std::size_t done, std::size_t total, int64_t nowMs);
  void Ended();

 private:
  QProgressBar*& bar_;
  // The running transfer's time left.
  s9::TransferEstimate transfer_;
  // When the bar last showed a change, on the port's clock.
  std::optional<int64_t> lastPaintMs_;
};

}  // namespace s9gui
