// SPDX-License-Identifier: GPL-3.0-or-later
// The baud rate and the options of the menu, kept in the settings store
// from one run to the next. The options go by the core's option table
// (UserOptionTable): its key in the store and, as its value on a first start,
// the options' own initialiser.
#pragma once

namespace s9 {
class Machine;
struct UserOptions;
}  // namespace s9

namespace s9gui {

class TRegHelper;

// Every stored option at its first-start value, and the rate the port starts at.
void SetDefaultOptions(s9::UserOptions& options, s9::Machine& machine);
// Every stored option from the store; a missing value or one of the wrong type
// reads as the option's default. A store that is not open leaves them as they are.
void ReadStoredOptions(const TRegHelper& store, s9::UserOptions& options, s9::Machine& machine);
void WriteStoredOptions(TRegHelper& store, const s9::UserOptions& options,
                        const s9::Machine& machine);

}  // namespace s9gui
