// SPDX-License-Identifier: GPL-3.0-or-later
// The baud rate and the options of the menu, kept in the settings store
// from one run to the next. One table (StoredOptions.cpp) names each with its
// key in the store, the Machine field it sets and its value on a first start;
// the start-up defaults, the reads and the writes all go by it.
#pragma once

namespace s9 {
class Machine;
}

namespace s9gui {

class TRegHelper;

// Every stored option at its first-start value.
void SetDefaultOptions(s9::Machine& machine);
// Every stored option from the store; a missing value or one of the wrong type
// reads as the option's default. A store that is not open leaves them as they are.
void ReadStoredOptions(const TRegHelper& store, s9::Machine& machine);
void WriteStoredOptions(TRegHelper& store, const s9::Machine& machine);

}  // namespace s9gui
