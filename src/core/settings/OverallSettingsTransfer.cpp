// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings/OverallSettingsTransfer.h"

#include <exception>

#include "core/link/Machine.h"
#include "core/link/Reports.h"

namespace s9 {

namespace {

// Fetches the settings message into the machine's receive array, checks it, and sends an edited
// one back, moving the computer's port to the rate it carries. Sending takes the rate from the
// message bytes through MessageBaud, so the port follows exactly what was sent. The remaining
// functions turn result codes, rates and records into the texts the front-ends show. The checksum
// sits just before the closing byte, at 89 - 2 = 87.
constexpr std::size_t kSettingsChecksumOffset = kOverallSettingsLength - 2;

}  // namespace

namespace settings_label {
const char kModeMidi[] = "Midi";
const char kModeRs232[] = "RS232";
}  // namespace settings_label

int Machine::LoadOverallSettingsToTempArray() {
  try {
    if (!SendRequest(0, kFuncRequestSettings, true)) {
      return kRequestNotSent;
    }
    if (receive(0) != 0) {
      // A receive the user stopped is no silence of the sampler's.
      return userAbort_ ? kRequestStopped : kRequestNoReply;
    }
    // Checked before the checksum: byte 87 belongs to this reply only if all 89 bytes came.
    if (tempArrayLength_ != kOverallSettingsLength) {
      return kRequestWrongLength;
    }
    // The function code of the reply is not checked.
    if (XorChecksum(tempArray_.data(), kChecksumStart, kSettingsChecksumOffset) !=
        tempArray_[kSettingsChecksumOffset]) {
      return kRequestBadChecksum;
    }
    return 0;
  } catch (const std::exception& e) {
    // Callers see only the code, so the reason is kept in the machine for them to show.
    exceptionText_ = e.what();
    return kRequestException;
  }
}

int MessageBaud(ConstOverallSettingsMessage msg) {
  OverallSettings rec;
  // Decodes the whole message for one field, so the rate comes from the same code that fills the
  // editor's record.
  FromArray(msg, rec);
  return static_cast<int>(rec.baudRate);
}

int SendOverallSettings(Machine& machine, ConstOverallSettingsMessage msg) {
  if (!machine.TransmitBlock(static_cast<int>(msg.size()), msg.data(), true)) {
    return kSettingsNotSent;
  }
  const int newBaud = MessageBaud(msg);
  // Both cases return without waiting for the queue to empty, so kSettingsSent then means queued,
  // not yet gone out.
  if (newBaud == machine.Baud() || machine.MidiLine()) {
    return kSettingsSent;
  }
  // Every byte of the message must leave at the rate the sampler still runs
  // at; the timeout is the one of that rate.
  if (machine.WaitTxCom(machine.TimeoutSeconds(), 0) != 0) {
    return kSettingsNotDrained;
  }
  if (machine.ConfigurePort(newBaud) != 0) {
    return kSettingsPortNotMoved;
  }
  // Holds the caller back after the rate change, so that it sends nothing more until the settling
  // time is over.
  machine.DelayMs(kBaudChangeSettleMs);
  return kSettingsSent;
}

std::string LoadOverallSettingsErrorText(int code, int portBaud) {
  // The literals are the codes LoadOverallSettingsToTempArray returns and must stay in step with
  // its kRequest constants.
  switch (code) {
    case -1:
      return "stopped by the user before the overall settings arrived.";
    case -2:
      return "transmit timeout!";
    case -3:
      return "no overall settings received from the sampler! Check that it is switched on and "
             "connected, that it is set to RS232 control (MIDI, menu 5) and that it runs at " +
             std::to_string(portBaud) + " baud, the rate set here.";
    case -4:
      return "received wrong bytecount for overall settings!";
    case -5:
      return "bad checksum for overall settings!";
    case -6:
      return "exception in LoadOverallSettingsToTempArray()!";
    default:
      return CodeText("Unable to load overall settings! ", code);
  }
}

std::string RateKeptOnMidiLineText(int samplerBaud, int lineBaud) {
  return "The sampler's RS-232 rate is set to " + std::to_string(samplerBaud) +
         " baud; the MIDI line stays at " + std::to_string(lineBaud) + " baud.";
}

std::string LoadOverallSettingsErrorText(int code, const Machine& machine) {
  // Only silence needs its own advice on a MIDI line, where cable and channel matter instead of
  // the baud rate. Other codes use the common texts. The channel is held from 0, so 0 is shown as
  // 1.
  if (code == kRequestNoReply && machine.MidiLine()) {
    return "no overall settings received from the sampler! Check that it is switched on, that "
           "the interface's MIDI OUT goes to its MIDI IN and its MIDI OUT to the interface's MIDI "
           "IN, that it is set to MIDI control (MIDI, menu 5) and that its exclusive channel is " +
           std::to_string(machine.ExclusiveChannel() + 1) + ", the channel set here.";
  }
  return LoadOverallSettingsErrorText(code, machine.Baud());
}

// For failures only: kSettingsSent has no case and would get the default text.
std::string SendOverallSettingsErrorText(int code, int newBaud) {
  switch (code) {
    case kSettingsNotSent:
      return "Unable to send... try again or close...";
    case kSettingsNotDrained:
      return "Unable to verify empty transmit buffer...";
    case kSettingsPortNotMoved:
      return "The sampler now runs at " + std::to_string(newBaud) +
             " baud, but this computer's port could not be set to that rate!";
    default:
      return CodeText("Unable to send overall settings! ", code);
  }
}

std::vector<std::string> OverallSettingsLines(const OverallSettings& rec) {
  const OverallSettingsFields f = OverallSettingsToFields(rec);
  std::vector<std::string> lines;
  for (const SettingsField& row : kSettingsFields) {
    std::string value;
    // The kind decides which member pointer may be followed: name and number rows need `text`,
    // switch and mode rows need `on`, and either is nullptr unless its row sets it. A kind without
    // a case here would print an empty value.
    switch (row.kind) {
      case SettingsFieldKind::kName:
      case SettingsFieldKind::kNumber:
        value = f.*row.text;
        break;
      case SettingsFieldKind::kSwitch:
        value = f.*row.on ? "on" : "off";
        break;
      case SettingsFieldKind::kMode:
        value = f.*row.on ? settings_label::kModeRs232 : settings_label::kModeMidi;
        break;
    }
    lines.push_back(std::string(row.label) + ": " + value);
  }
  return lines;
}

}  // namespace s9
