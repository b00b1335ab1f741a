// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/StoredOptions.h"

#include <QString>
#include <variant>

#include "core/link/Machine.h"
#include "gui/RegHelper.h"

namespace s9gui {

namespace {

// A field of the Machine and its value on a first start.
template <typename T>
struct Field {
  T s9::Machine::*member;
  T firstStart;
};

struct StoredOption {
  const char* key;
  std::variant<Field<int>, Field<bool>> field;
};

const StoredOption kStoredOptions[] = {
    {"Baud", Field<int>{&s9::Machine::Baud, s9::kDefaultBaud}},
    {"UseRightChan", Field<bool>{&s9::Machine::UseRightChan, true}},
    {"AutoRename", Field<bool>{&s9::Machine::AutoRename, true}},
    {"ForceHWFlowControl", Field<bool>{&s9::Machine::ForceHWFlowControl, false}},
    {"SendAs12Bits", Field<bool>{&s9::Machine::SendAs12Bits, false}},
    {"MixChannels", Field<bool>{&s9::Machine::MixChannels, false}},
    {"SendRate", Field<int>{&s9::Machine::SendRate, 0}},
    {"Write16BitWavs", Field<bool>{&s9::Machine::Write16BitWavs, false}},
};

// Numbers are stored as integers, flags as the integer 1 or 0.
void Read(const TRegHelper& store, const QString& key, int& value, int defaultValue) {
  store.ReadInt(key, value, defaultValue);
}
void Read(const TRegHelper& store, const QString& key, bool& value, bool defaultValue) {
  store.ReadBool(key, value, defaultValue);
}
void Write(TRegHelper& store, const QString& key, int value) {
  store.WriteInt(key, value);
}
void Write(TRegHelper& store, const QString& key, bool value) {
  store.WriteBool(key, value);
}

}  // namespace

void SetDefaultOptions(s9::Machine& machine) {
  for (const StoredOption& option : kStoredOptions) {
    std::visit([&](const auto& field) { machine.*field.member = field.firstStart; }, option.field);
  }
}

void ReadStoredOptions(const TRegHelper& store, s9::Machine& machine) {
  for (const StoredOption& option : kStoredOptions) {
    const QString key = QString::fromLatin1(option.key);
    std::visit(
        [&](const auto& field) { Read(store, key, machine.*field.member, field.firstStart); },
        option.field);
  }
}

void WriteStoredOptions(TRegHelper& store, const s9::Machine& machine) {
  for (const StoredOption& option : kStoredOptions) {
    const QString key = QString::fromLatin1(option.key);
    std::visit([&](const auto& field) { Write(store, key, machine.*field.member); }, option.field);
  }
}

}  // namespace s9gui
