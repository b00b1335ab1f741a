// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/MainControls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <string>

#include "core/link/BaudRates.h"
#include "core/link/TransferEstimate.h"

namespace s9gui {

namespace {

// The window as it is designed: the client area and the width of the left pane.
constexpr int kClientWidth = 668;
constexpr int kClientHeight = 243;
constexpr int kLeftPaneWidth = 137;
// The progress bar shows a transfer's progress at most this often.
constexpr int64_t kProgressRepaintMs = 100;

}  // namespace

MainControls BuildMainControls(QMainWindow& window) {
  MainControls c;
  auto* central = new QWidget(&window);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* panel2 = new QWidget(central);
  panel2->setObjectName("Panel2");
  panel2->setFixedWidth(kLeftPaneWidth);
  auto* left = new QVBoxLayout(panel2);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(0);

  c.baudBox = new QComboBox(panel2);
  c.baudBox->setObjectName("ComboBoxBaudRate");
  c.baudBox->setEditable(true);
  // Typed rates are configured as they are typed; they are not list items.
  c.baudBox->setInsertPolicy(QComboBox::NoInsert);
  c.baudBox->setToolTip(
      QCoreApplication::translate("s9gui::TFormMain", "Baud rate (if using RS232)"));
  for (const int rate : s9::kBaudRates) {
    c.baudBox->addItem(QString::number(rate));
  }
  c.baudBox->setEditText(QString::number(s9::kDefaultBaud));
  // Start-up enables it once the settings are in.
  c.baudBox->setEnabled(false);
  left->addWidget(c.baudBox);

  c.samples = new QListWidget(panel2);
  c.samples->setObjectName("ListBox1");
  left->addWidget(c.samples, 1);

  auto* panel1 = new QWidget(central);
  panel1->setObjectName("Panel1");
  auto* right = new QVBoxLayout(panel1);
  right->setContentsMargins(0, 0, 0, 0);
  c.log = new QPlainTextEdit(panel1);
  c.log->setObjectName("Memo1");
  c.log->setReadOnly(true);
  c.log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Files dropped on the log are the window's, not text to insert.
  c.log->setAcceptDrops(false);
  right->addWidget(c.log);

  row->addWidget(panel2);
  row->addWidget(panel1, 1);
  window.setCentralWidget(central);

  c.progress = new QProgressBar(&window);
  c.progress->setObjectName("ProgressBar");
  c.progress->setTextVisible(true);
  c.progress->hide();
  window.statusBar()->addWidget(c.progress, 1);
  // Permanent, so that no message in the status bar ever hides it; right of
  // the progress bar, which stretches up to it.
  c.stop = new QPushButton(QCoreApplication::translate("s9gui::TFormMain", "Stop"), &window);
  c.stop->setObjectName("ButtonStop");
  c.stop->setToolTip(
      QCoreApplication::translate("s9gui::TFormMain", "Stop the running transfer (Escape)"));
  c.stop->setEnabled(false);
  window.statusBar()->addPermanentWidget(c.stop);
  c.busyNotice = new QLabel(&window);
  c.busyNotice->setObjectName("BusyNotice");
  c.busyNotice->hide();
  window.statusBar()->addPermanentWidget(c.busyNotice);
  return c;
}

void PlaceMainWindow(QMainWindow& window) {
  window.resize(kClientWidth, kClientHeight + window.menuBar()->sizeHint().height() +
                                  window.statusBar()->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}

void TransferBar::Progress(std::size_t done, std::size_t total, int64_t nowMs) {
  if (!transfer_.Started()) {
    bar_->show();
  }
  transfer_.Progress(done, total, nowMs);
  // A packet every few milliseconds: repainting the bar for each would cost
  // more than the transfer itself. The last packet always shows.
  if (lastPaintMs_ && nowMs - *lastPaintMs_ < kProgressRepaintMs && done < total) {
    return;
  }
  lastPaintMs_ = nowMs;
  const auto clamp = [](std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
  };
  bar_->setRange(0, clamp(total));
  bar_->setValue(clamp(std::min(done, total)));
  QString format = QCoreApplication::translate("s9gui::TFormMain", "%v of %m packets");
  if (const std::optional<int64_t> left = transfer_.LeftMs()) {
    format += QCoreApplication::translate("s9gui::TFormMain", ", %1 left")
                  .arg(QString::fromStdString(s9::MinutesSeconds(*left)));
  }
  bar_->setFormat(format);
}

void TransferBar::Ended() {
  transfer_.Reset();
  lastPaintMs_.reset();
  bar_->hide();
  bar_->reset();
}

}  // namespace s9gui
