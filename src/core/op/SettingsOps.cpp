// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/op/SettingsOps.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/link/Frontend.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9 {

namespace {

// What the receive logs when the user stops it; a stopped request has no
// other words of its own.
// What the link logs when a message could not leave the transmit queue.
constexpr char kTransmitTimeout[] = "rs232 transmit timeout (previous bytes in Tx buffer!)";

constexpr char kSettingsReadHeadline[] = "Unable to load overall settings!";
constexpr char kCatalogHeadline[] = "Can't get catalog!";
constexpr char kRateHeadline[] = "The sampler's rate was not found";

// A box's sentence as the log writes it, in lower case.
std::string AsLogLine(std::string text) {
  // front() on an empty string is undefined, hence the check. Only the first letter changes, and
  // the cast to unsigned char keeps a byte above 0x7F within the values std::tolower accepts.
  if (!text.empty()) {
    text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
  }
  return text;
}

// Stopped when the user asked to stop, else `outcome`.
Outcome UnlessStopped(const OperationControl& control, Outcome outcome) {
  // A stop request wins over the outcome passed in, so a step the user broke off is not reported
  // as a failure.
  return control.StopRequested() ? Outcome::kStopped : outcome;
}

}  // namespace

std::string NotDrainedText(int portBaud) {
  return "the settings may not have reached the sampler whole, and this port stays at " +
         std::to_string(portBaud) + " baud";
}

SettingsRead ReadSettings(Machine& line, OperationControl& control) {
  SettingsRead read;
  read.code = line.LoadOverallSettingsToTempArray();
  if (read.code != 0) {
    // The exception's text is only added to the reason; the code alone decides that the read
    // failed. On this path message and settings keep their initial values.
    const std::string exception = line.TakeExceptionText();
    std::string reason = LoadOverallSettingsErrorText(read.code, line);
    if (!exception.empty()) {
      reason += " " + exception;
    }
    // kRequestStopped is a stop by itself. For any other code the control is asked as well, so a
    // stop that came back as an ordinary error still counts as one.
    const Outcome outcome =
        read.code == kRequestStopped ? Outcome::kStopped : UnlessStopped(control, Outcome::kFailed);
    read.report =
        SingleItemReport(outcome, kSettingsItem, kSettingsReadHeadline, std::move(reason));
    return read;
  }
  // copy_n checks no length: this relies on code 0 meaning that Received() holds at least
  // kOverallSettingsLength bytes. The record is then read from the copy, so message and settings
  // describe the same bytes.
  std::copy_n(line.Received().begin(), read.message.size(), read.message.begin());
  FromArray(read.message, read.settings);
  read.report = SingleItemReport(Outcome::kDone, kSettingsItem);
  return read;
}

SettingsWritten WriteSettings(Machine& line, const WriteSettingsOptions& options,
                              OperationControl& control) {
  SettingsWritten written;
  // Noted before the send, because a send that succeeds can move the port to the new rate. The
  // not-drained text needs the rate the port had before.
  const int oldBaud = line.Baud();
  written.newBaud = MessageBaud(options.message);
  written.code = SendOverallSettings(line, options.message);
  if (written.code == kSettingsSent) {
    written.report = SingleItemReport(Outcome::kDone, kSettingsItem);
    return written;
  }
  std::string reason;
  switch (written.code) {
    case kSettingsNotSent:
      reason = kTransmitTimeout;
      break;
    case kSettingsNotDrained:
      reason = NotDrainedText(oldBaud);
      break;
    // The other codes have no separate explanation, so the reason repeats the headline's sentence.
    default:
      reason = SendOverallSettingsErrorText(written.code, written.newBaud);
      break;
  }
  written.report =
      SingleItemReport(UnlessStopped(control, Outcome::kFailed), kSettingsItem,
                       SendOverallSettingsErrorText(written.code, written.newBaud), reason);
  return written;
}

CatalogRead ReadCatalog(Machine& line, const ReadCatalogOptions& options,
                        OperationControl& control) {
  CatalogRead read;
  read.code = line.GetCatalog(options.print, options.leadDelay, read.catalog);
  if (read.code == kCatalogRead) {
    read.report = SingleItemReport(Outcome::kDone, kCatalogItem);
    return read;
  }
  // The log call comes before the stop check, so with logFailure set LogCatalogError gets the code
  // of a stopped read too.
  if (options.logFailure) {
    line.LogCatalogError(read.code);
  }
  if (control.StopRequested()) {
    read.report = SingleItemReport(Outcome::kStopped, kCatalogItem, kCatalogHeadline,
                                   std::string(kReceiveStoppedLine));
    return read;
  }
  read.report = SingleItemReport(Outcome::kFailed, kCatalogItem, kCatalogHeadline,
                                 AsLogLine(CatalogErrorText(read.code)));
  return read;
}

RateFound DetectRate(Machine& line, OperationControl& control) {
  RateFound found;
  // The call with one argument picks the overload that does the search, not this function again.
  found.result = DetectRate(line);
  // A rate that was found counts as done even when the user asked to stop meanwhile. Only without
  // one do the search's own stop flag and the control decide between stopped and failed.
  if (found.result.baud) {
    found.report = SingleItemReport(Outcome::kDone, kRateItem);
  } else if (found.result.stopped || control.StopRequested()) {
    found.report = SingleItemReport(Outcome::kStopped, kRateItem, kRateHeadline,
                                    "the search for the sampler's rate was stopped by the user.");
  } else {
    // front() needs at least one line from NoRateFoundLines; the report carries the first one
    // only.
    found.report = SingleItemReport(Outcome::kFailed, kRateItem, kRateHeadline,
                                    NoRateFoundLines(found.result).front());
  }
  return found;
}

}  // namespace s9
