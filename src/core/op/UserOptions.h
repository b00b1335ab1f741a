// SPDX-License-Identifier: GPL-3.0-or-later
// The options a user sets once and keeps: how files are sent, how received
// samples are saved, the line's flow control. Each is declared once, as a row
// of kUserOptions: its name in the settings store, its value on a first start
// (the struct's own initialiser), the Options menu's caption, the
// command-line flag that sets it and that flag's help line. The settings
// store, the window's menu and s9link-cli's parser all go by the table; an
// operation takes the part it needs (SendOptions, ReceiveOptions) as a plain
// struct.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "core/transfer/SampleDump.h"
#include "core/transfer/SampleSend.h"

namespace s9 {

struct UserOptions {
  SendOptions send;
  ReceiveOptions receive;
  // Hardware flow control below 50000 baud too (always on from there up).
  bool forceHardwareFlowControl = false;

  bool operator==(const UserOptions&) const = default;
};

// Which part of the options a row belongs to: what a command's flags are
// taken from (put takes the send options, get-sample and backup the receive
// options, every command the line's).
enum class OptionPart { kSend, kReceive, kLine };

struct UserOptionRow {
  // The name in the settings store.
  std::string_view key;
  OptionPart part;
  // The field: a flag or a number of the options.
  std::variant<bool& (*)(UserOptions&), int& (*)(UserOptions&)> field;
  // The Options menu's item (checkable, for a flag); empty when the menu shows
  // the option otherwise (the send rate is a submenu).
  std::string_view menuCaption;
  // The s9link-cli flag that sets it, and what the flag sets a flag to: --left
  // sets the right-channel flag to false. Empty when no flag sets it.
  std::string_view cliFlag;
  bool cliValue = true;
  // The flag's line in the help.
  std::string_view help;
};

// Every option, in the order of the Options menu.
std::span<const UserOptionRow> UserOptionTable();
// The row of that store key, or nullptr.
const UserOptionRow* FindUserOption(std::string_view key);
// The command-line flag of the row of that store key ("--16bit" for
// "Write16BitWavs"); the key must be in the table.
std::string_view OptionFlag(std::string_view key);

// The option's value in `options`, as a number (a flag is 1 or 0).
int OptionValue(const UserOptionRow& row, const UserOptions& options);
// Sets the option (a flag from anything but 0).
void SetOptionValue(const UserOptionRow& row, UserOptions& options, int value);

}  // namespace s9
