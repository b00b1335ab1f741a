// SPDX-License-Identifier: GPL-3.0-or-later
// What the core asks of whoever runs it: the main window, the command line or a
// test. Core code reports progress and problems only through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace s9 {

class Frontend {
 public:
  virtual ~Frontend() = default;

  // Appends one line to the log (the main window's log pane, stdout for the CLI).
  virtual void LogLine(std::string_view text) = 0;
  // One line of a record that a transfer prints in full (a sample's
  // parameters, a file's format, a hex dump): the window's log shows it as any
  // other line, the command line only when asked to be verbose.
  virtual void LogDetail(std::string_view text) { LogLine(text); }
  // A message that needs the user's attention (a message box in the window,
  // stderr for the CLI).
  virtual void ShowMessage(std::string_view text) = 0;
  // A yes/no question; true for yes. Front-ends without a user answer no.
  virtual bool AskYesNo(std::string_view caption, std::string_view text) = 0;

  // The port was configured for a new rate: the main window shows it in its
  // baud box (without taking that for a choice of the user's).
  virtual void BaudChanged(int /*baud*/) {}

  // A command starts afresh: the main window empties its list and log panes.
  virtual void ClearPanes() {}
  // Empties the log alone (the main window's log pane), before a report that
  // shows a record in full; the list stays. Nothing to do where the log is a
  // stream, as on the command line.
  virtual void ClearLog() {}
  // Lets pending window events run once (repaints, Escape, menu clicks that
  // meet the busy guard) during long work that does not wait on the port.
  virtual void ProcessEvents() {}

  // A transfer of `item` (a sample's or a file's name, "programs") begins;
  // its packets each take `packetBytes` on the line, 0 when they differ in
  // size. TransferProgress follows for each packet.
  virtual void TransferStarted(std::string_view /*item*/, std::size_t /*packetBytes*/) {}
  // A transfer moved `done` of `total` packets (the main window's progress bar,
  // with the time left); TransferEnded takes the indication away again.
  virtual void TransferProgress(std::size_t /*done*/, std::size_t /*total*/) {}
  virtual void TransferEnded() {}

  // The bytes in upper-case hexadecimal, each followed by one blank, sixteen
  // to a line, as detail lines.
  void LogHexDump(const uint8_t* bytes, std::size_t count);
};

}  // namespace s9
