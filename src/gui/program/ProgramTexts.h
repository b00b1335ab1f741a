// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed texts of the program editor: its caption, the labels and
// buttons, the menu items and the help text.
#pragma once

#include <QString>

namespace s9gui {

extern const char kProgramEditorCaption[];
// "Help" (F1): its paragraphs, separated by blank lines.
QString ProgramEditorHelpText();

}  // namespace s9gui
