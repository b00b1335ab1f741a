// SPDX-License-Identifier: GPL-3.0-or-later
// "Help" of the main window: how to connect and set up the sampler, how the
// program is used, and the credits, in a window of its own that the user can
// read beside the log while a command runs.
//
// Like "About" it is shown and left (not modal, no event loop of its own), so
// that it may open while a command waits on the line, and it leaves the log
// as it is: a running transfer's report stays where it was.
#pragma once

#include <QDialog>

namespace s9gui {

class HelpDialog : public QDialog {
  Q_OBJECT

 public:
  explicit HelpDialog(QWidget* parent = nullptr);
};

}  // namespace s9gui
