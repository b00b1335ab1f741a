// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/PortErrorText.h"

namespace s9 {

OpenProblem ClassifyOpenFailure(QSerialPort::SerialPortError error, bool exists,
                                bool readWritable) {
  if (!exists || error == QSerialPort::DeviceNotFoundError) {
    return OpenProblem::kMissing;
  }
  if (error == QSerialPort::PermissionError) {
    // The toolkit reports EACCES, EBUSY and a lock file held by another
    // process all as a permission error.
    return readWritable ? OpenProblem::kInUse : OpenProblem::kNoPermission;
  }
  return OpenProblem::kOther;
}

std::string GroupWorthJoining(std::string_view owner, bool groupMayReadWrite) {
  // Joining the superuser's group is no advice to give for a serial port.
  if (!groupMayReadWrite || owner.empty() || owner == "root") {
    return {};
  }
  return std::string(owner);
}

std::string DescribeOpenFailure(OpenProblem problem, std::string_view device,
                                std::string_view group, std::string_view systemText) {
  const std::string midSentence = "serial port " + std::string(device);
  const std::string atStart = "Serial port " + std::string(device);
  switch (problem) {
    case OpenProblem::kMissing:
      return atStart +
             " does not exist. Check that the cable and the USB-serial adapter are plugged in, "
             "and that the device name is right.";
    case OpenProblem::kNoPermission:
      if (group.empty()) {
        // No group to join would help: the device needs its permissions
        // changed, for good by a udev rule, for now by chmod (until the
        // adapter is plugged in again).
        return "No permission to open " + midSentence +
               ". Ask the administrator for read and write access to it (a udev rule), or "
               "for now: sudo chmod a+rw " +
               std::string(device) + ".";
      }
      // Group membership is read at login, so joining the group takes effect
      // only in a new session.
      return "No permission to open " + midSentence + ". It belongs to the group \"" +
             std::string(group) + "\": join that group (sudo adduser $USER " + std::string(group) +
             "), then log out and in again.";
    case OpenProblem::kInUse:
      return atStart + " is in use by another program. Close that program and try again.";
    case OpenProblem::kOther:
      break;
  }
  std::string text = "Cannot open " + midSentence;
  if (!systemText.empty()) {
    text += " (" + std::string(systemText) + ")";
  }
  return text + ". Check the cable, the adapter and the device name.";
}

std::string DescribeNotSerialDevice(std::string_view device) {
  return std::string(device) +
         " is not a serial device: give the sampler's serial port, e.g. /dev/ttyUSB0.";
}

std::string DescribeLostPort(std::string_view device) {
  return "Serial port " + std::string(device) +
         " stopped working: the USB-serial adapter may have been unplugged. Plug it back in and "
         "try again.";
}

std::string DescribeNoPortChosen() {
  return "No serial port was chosen.";
}

}  // namespace s9
