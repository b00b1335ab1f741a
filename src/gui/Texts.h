// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed texts of the desktop application: the caption, "Help", the
// first-run note on where the settings are kept, the connection tips and the
// hint under the list of samples. Each is marked for translation in the
// context "s9link" and shown through Tr.
#pragma once

#include <QString>

namespace s9gui {

// The main window's caption: the application title and its version.
extern const char* const kAppTitle;
extern const char* const kAppVersion;

// The line every start ends with.
extern const char kConnectionTips[];
// Below the first-run note.
extern const char kCreditsLine[];
// "Help": how to connect and set up the sampler, how the program is used,
// then the credits (MainHelpText).
extern const char kSetupTips[];
extern const char kSetupCredits[];
extern const char kHelpText[];
// Below the list of samples, once it is filled.
extern const char kClickHint[];

// A text marked with QT_TRANSLATE_NOOP("s9link", ...), in the user's language
// where a translation is loaded.
QString Tr(const char* text);

// All of "Help", translated: the setup tips, how the program is used and the
// credits, each line ending in "\n". Where ports are not called COM1 (every
// system but Windows) the tips speak of the serial port instead.
QString MainHelpText();

// The first-run note: where the settings are and how to remove them.
QString FirstRunText(const QString& location);

}  // namespace s9gui
