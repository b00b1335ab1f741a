// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/op/UserOptions.h"

#include <algorithm>
#include <array>

namespace s9 {

namespace {

using Flag = bool& (*)(UserOptions&);
using Number = int& (*)(UserOptions&);

// The array's length is written by hand: a row more than it says does not compile, while a length
// above the number of rows would end the table in rows with an empty key and a null field pointer.
// Flag or Number around each lambda states which kind of field the row holds. The bool after the
// command-line flag is the value that flag sets, so --left and --no-rename clear options that are
// otherwise on or off by the struct's initialiser.
const std::array<UserOptionRow, 7> kUserOptions{{
    {"SendAs12Bits", OptionPart::kSend,
     Flag{[](UserOptions& o) -> bool& { return o.send.sendAs12Bits; }},
     "Send as 12-bits per sample, not 14", "--12bit", true, "12-bit words instead of 14"},
    {"UseRightChan", OptionPart::kSend,
     Flag{[](UserOptions& o) -> bool& { return o.send.useRightChannel; }},
     "Use right channel for stereo WAVs", "--left", false, "the left channel of stereo files"},
    {"MixChannels", OptionPart::kSend,
     Flag{[](UserOptions& o) -> bool& { return o.send.mixChannels; }},
     "Mix both channels of stereo files", "--mix", true, "the average of all channels"},
    {"SendRate", OptionPart::kSend, Number{[](UserOptions& o) -> int& { return o.send.sendRate; }},
     "", "--rate", true, "resample to HZ"},
    {"AutoRename", OptionPart::kSend,
     Flag{[](UserOptions& o) -> bool& { return o.send.autoRename; }},
     "Automatically rename sample on machine", "--no-rename", false,
     "new samples keep their numbers as names"},
    {"ForceHWFlowControl", OptionPart::kLine,
     Flag{[](UserOptions& o) -> bool& { return o.forceHardwareFlowControl; }},
     "Use hardware flow-control below 50,000 baud", "--rtscts", true,
     "use hardware flow control below 50000 baud too"},
    {"Write16BitWavs", OptionPart::kReceive,
     Flag{[](UserOptions& o) -> bool& { return o.receive.write16BitWavs; }},
     "Write 16-bit WAV files (for other programs)", "--16bit", true,
     "a WAV file of 16-bit words, which every audio program reads"},
}};

}  // namespace

std::span<const UserOptionRow> UserOptionTable() {
  return kUserOptions;
}

// The key must match exactly, upper and lower case included. The pointer leads into the table
// itself, so it stays good for the whole run and the caller frees nothing.
const UserOptionRow* FindUserOption(std::string_view key) {
  const auto it = std::find_if(kUserOptions.begin(), kUserOptions.end(),
                               [key](const UserOptionRow& row) { return row.key == key; });
  return it == kUserOptions.end() ? nullptr : &*it;
}

std::string_view OptionFlag(std::string_view key) {
  const UserOptionRow* row = FindUserOption(key);
  // An unknown key gives an empty view instead of a null dereference.
  return row == nullptr ? std::string_view() : row->cliFlag;
}

int OptionValue(const UserOptionRow& row, const UserOptions& options) {
  // The rows' accessors take a non-const UserOptions, so they are run on a copy and the caller's
  // options stay const. A flag comes back as 1 or 0, a send rate of 22050 as 22050.
  UserOptions copy = options;
  return std::visit([&](auto field) { return static_cast<int>(field(copy)); }, row.field);
}

void SetOptionValue(const UserOptionRow& row, UserOptions& options, int value) {
  std::visit(
      [&](auto field) {
        using T = std::remove_reference_t<decltype(field(options))>;
        // The accessor's return type picks the branch at compile time. A value of 2 turns a flag
        // on, while a number is stored as given, with no range check here.
        if constexpr (std::is_same_v<T, bool>) {
          field(options) = value != 0;
        } else {
          field(options) = value;
        }
      },
      row.field);
}

}  // namespace s9
