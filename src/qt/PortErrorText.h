// SPDX-License-Identifier: GPL-3.0-or-later
// The texts a serial port shows when it fails. Opening a device fails for a
// handful of reasons that each have their own remedy (plug the adapter in, join
// the group that owns the device, close the other program), so the text names
// the reason and the remedy rather than repeating the system's error string.
//
// These are pure functions of the facts gathered at the failure, so every text
// can be checked without provoking the failure itself (as root, a permission
// error cannot be provoked at all).
#pragma once

#include <QSerialPort>
#include <string>
#include <string_view>

namespace s9 {

enum class OpenProblem {
  kMissing,       // no such device: the adapter is unplugged or the name is wrong
  kNoPermission,  // the user may not read and write the device
  kInUse,         // another program holds the device (its lock file or an exclusive open)
  kOther,
};

// Why a device would not open. The toolkit reports a refused permission and a
// device held by another program alike, so whether the user may read and write
// the device tells the two apart.
OpenProblem ClassifyOpenFailure(QSerialPort::SerialPortError error, bool exists, bool readWritable);

// The group a user who may not open the device should join: the group that
// owns it, when that group may read and write it. Empty when joining would not
// help (the group has no write permission, or it is root's own group).
std::string GroupWorthJoining(std::string_view owner, bool groupMayReadWrite);

// The text for a device that would not open. `group` is the group to join
// (GroupWorthJoining; empty when none would help); `systemText` the system's
// own description, used only when there is no better one.
std::string DescribeOpenFailure(OpenProblem problem, std::string_view device,
                                std::string_view group, std::string_view systemText);

// The text for a path that is not a device at all (a file, a folder): a
// typing mistake, or the name of something else given as the port.
std::string DescribeNotSerialDevice(std::string_view device);

// The text for a device that failed while it was open, typically a USB adapter
// pulled out in the middle of a transfer.
std::string DescribeLostPort(std::string_view device);

// The text for a choice of device that the user cancelled.
std::string DescribeNoPortChosen();

}  // namespace s9
