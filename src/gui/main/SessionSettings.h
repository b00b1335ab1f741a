// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window keeps in the settings store from one run to the next:
// the options of the menu, the rate, the port and its MIDI channel, and the
// folders the dialogs last opened.
#pragma once

namespace s9 {
class Frontend;
class Machine;
struct UserOptions;
}  // namespace s9

namespace s9gui {

class ChoosablePort;
class Prompts;

// Reads the store at the start; a first run logs where the store is. False
// when the store cannot be read: the options stay at their defaults.
bool LoadSessionSettings(s9::UserOptions& options, s9::Machine& machine, ChoosablePort& port,
                         Prompts& prompts, s9::Frontend& log);

// Writes the store as the window closes. `serialBaud` is kept as the rate
// while a MIDI line is in use.
void SaveSessionSettings(const s9::UserOptions& options, const s9::Machine& machine,
                         const ChoosablePort& port, const Prompts& prompts, int serialBaud);

}  // namespace s9gui
