// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/StoredOptions.h"

#include <QString>

#include "core/link/Machine.h"
#include "core/op/UserOptions.h"
#include "gui/RegHelper.h"

namespace s9gui {

namespace {

// The rate the port starts at, stored beside the options.
constexpr const char* kBaudKey = "Baud";

// The length is passed along, so the key needs no terminating null.
QString KeyOf(const s9::UserOptionRow& row) {
  return QString::fromLatin1(row.key.data(), static_cast<qsizetype>(row.key.size()));
}

}  // namespace

// The whole struct is replaced, so fields that the option table does not list are reset as well.
void SetDefaultOptions(s9::UserOptions& options, s9::Machine& machine) {
  options = s9::UserOptions{};
  machine.SetBaud(s9::kDefaultBaud);
}

// Numbers are stored as integers, flags as the integer 1 or 0.
void ReadStoredOptions(const TRegHelper& store, s9::UserOptions& options, s9::Machine& machine) {
  // A freshly built set supplies the fallbacks, so what the options hold before the read never
  // serves as a default.
  const s9::UserOptions firstStart;
  for (const s9::UserOptionRow& row : s9::UserOptionTable()) {
    const int fallback = s9::OptionValue(row, firstStart);
    int value = fallback;
    // The row's accessor tells the kind of value: one that returns bool& marks a flag, any other
    // row is read as an integer.
    if (std::holds_alternative<bool& (*)(s9::UserOptions&)>(row.field)) {
      bool flag = fallback != 0;
      store.ReadBool(KeyOf(row), flag, fallback != 0);
      value = flag ? 1 : 0;
    } else {
      store.ReadInt(KeyOf(row), value, fallback);
    }
    s9::SetOptionValue(row, options, value);
  }
  // Starts from the machine's present rate, so if the read leaves it untouched, SetBaud gets that
  // same rate again.
  int baud = machine.Baud();
  store.ReadInt(QString::fromLatin1(kBaudKey), baud, s9::kDefaultBaud);
  machine.SetBaud(baud);
}

// Must mirror ReadStoredOptions: the same keys and the same split between flags and numbers, or a
// value written here would not be found or understood on the next start.
void WriteStoredOptions(TRegHelper& store, const s9::UserOptions& options,
                        const s9::Machine& machine) {
  store.WriteInt(QString::fromLatin1(kBaudKey), machine.Baud());
  for (const s9::UserOptionRow& row : s9::UserOptionTable()) {
    const int value = s9::OptionValue(row, options);
    if (std::holds_alternative<bool& (*)(s9::UserOptions&)>(row.field)) {
      store.WriteBool(KeyOf(row), value != 0);
    } else {
      store.WriteInt(KeyOf(row), value);
    }
  }
}

}  // namespace s9gui
