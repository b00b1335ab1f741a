// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/HelpDialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "gui/Texts.h"

namespace s9gui {

namespace {

// Room for the tips' longest paragraph in a few lines, on a 1024x600 screen.
constexpr int kHelpWidthPx = 560;
constexpr int kHelpHeightPx = 440;

}  // namespace

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("HelpDialog");
  setWindowTitle(tr("s9link Help"));
  resize(kHelpWidthPx, kHelpHeightPx);

  auto* column = new QVBoxLayout(this);
  auto* text = new QPlainTextEdit(this);
  text->setObjectName("HelpText");
  text->setReadOnly(true);
  text->setPlainText(MainHelpText());
  column->addWidget(text);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->setObjectName("HelpButtons");
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  column->addWidget(buttons);
}

}  // namespace s9gui
