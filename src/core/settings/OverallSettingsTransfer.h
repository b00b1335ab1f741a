// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the sampler's overall settings and sending them back, the same for
// the window and the command line, and the texts both show.
//
// The settings carry the sampler's RS-232 baud rate. The sampler switches to a
// new rate as soon as it has taken the message, so the computer's port must
// follow at once, but only after the last byte of the message has left at the
// old rate.
#pragma once

#include <string>
#include <vector>

#include "core/link/LineTiming.h"
#include "core/settings/OverallSettings.h"

namespace s9 {

class Machine;

// What SendOverallSettings returns.
constexpr int kSettingsSent = 0;
// The message could not be queued; the port stays at its rate (logged).
constexpr int kSettingsNotSent = -2;
// The message was queued but did not leave the transmit queue, so the port
// stays at the old rate while the sampler may already run at the new one.
constexpr int kSettingsNotDrained = -3;
// The message went out, but the port refused the new rate.
constexpr int kSettingsPortNotMoved = -4;

// Sends the 89-byte message (after the lead delay); the sampler does not
// answer it. When the message's baud rate differs from the rate the computer's
// port runs at, waits until the message has left the transmit queue, then
// sets the port to that rate (ConfigurePort: the main window's baud box shows
// it) and waits kBaudChangeSettleMs. One of the codes above.
//
// Over a MIDI line (Machine::MidiLine) the rate is the sampler's RS-232
// port's: the sampler keeps listening on MIDI at MIDI's own rate, so the
// computer's end stays as it is.
int SendOverallSettings(Machine& machine, ConstOverallSettingsMessage msg);

// What a front-end says when settings sent over a MIDI line changed the
// sampler's RS-232 rate, which the line itself does not follow.
std::string RateKeptOnMidiLineText(int samplerBaud, int lineBaud);

// The rate a settings message sets the sampler to: the rate it carries, in
// whole tens of bits per second.
int MessageBaud(ConstOverallSettingsMessage msg);

// The text for a failed LoadOverallSettingsToTempArray (-1 to -6) at the rate
// the port runs at.
std::string LoadOverallSettingsErrorText(int code, int portBaud);
// The same for the machine's line: a sampler that does not answer on a MIDI
// line is looked for on MIDI, on the exclusive channel in use.
std::string LoadOverallSettingsErrorText(int code, const Machine& machine);
// The text for a failed SendOverallSettings; `newBaud` is the rate sent.
std::string SendOverallSettingsErrorText(int code, int newBaud);

// The settings as the editor shows them, one "label: value" line each, in the
// editor's order.
std::vector<std::string> OverallSettingsLines(const OverallSettings& rec);

// How the communication mode shows, in the editor and on the command line;
// the fields' labels are in kSettingsFields.
namespace settings_label {
extern const char kModeMidi[];
extern const char kModeRs232[];
}  // namespace settings_label

}  // namespace s9
