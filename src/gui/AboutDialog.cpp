// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AboutDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "core/Version.h"
#include "gui/Texts.h"

namespace s9gui {

namespace {

// Wide enough that the line on what the program does takes two lines.
constexpr int kAboutWidthPx = 380;

// The label is a child of `parent`, which deletes it; the caller still has to add it to a layout.
// QLabel's automatic text format stays on, so a text that looks like HTML would be shown as rich
// text.
QLabel* Line(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("AboutDialog");
  setWindowTitle(tr("About s9link"));
  setMinimumWidth(kAboutWidthPx);

  auto* column = new QVBoxLayout(this);
  QLabel* name = Line(this, "AboutName", QStringLiteral("s9link"));
  // font() gives the label's font to copy and change, so nothing shows until setFont puts it back;
  // a 10-point font becomes 15-point bold.
  QFont large = name->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.5);
  name->setFont(large);
  column->addWidget(name);
  // The number is filled in after the translation, so a translator can place %1 anywhere in the
  // phrase.
  column->addWidget(
      Line(this, "AboutVersion", tr("Version %1").arg(QString::fromLatin1(s9::Version()))));
  column->addWidget(Line(this, "AboutPurpose",
                         tr("Moves samples, programs and settings between your computer and an "
                            "Akai S900 or S950 sampler, over RS-232 or MIDI.")));
  column->addWidget(Line(this, "AboutCredits", Tr(kCreditsLine)));
  column->addWidget(Line(this, "AboutLicense", tr("License: GPL-3.0-or-later")));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->setObjectName("AboutButtons");
  // A Close button has the reject role, so clicking it emits rejected(), not accepted().
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  column->addWidget(buttons);
}

}  // namespace s9gui
