// The fixed texts of the desktop application: the caption, "About", "Help",
// the first-run note on where the settings are kept, the connection tips and
// the hint under the list of samples.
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
// "About": how to connect and set up the sampler, then the credits.
extern const char kAboutText[];
extern const char kAboutCredits[];
// "Help".
extern const char kHelpText[];
// Below the list of samples, once it is filled.
extern const char kClickHint[];

// The first-run note: where the settings are and how to remove them.
QString FirstRunText(const QString& location);

}  // namespace s9gui
