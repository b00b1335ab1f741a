// SPDX-License-Identifier: GPL-3.0-or-later
// "About": the program's name, its version, what it does and its licence.
//
// It may open while a command waits on the line, so it is shown and left
// (not modal, no event loop of its own) and closes when the user says so.
#pragma once

#include <QDialog>

namespace s9gui {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace s9gui
