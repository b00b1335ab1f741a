// SPDX-License-Identifier: GPL-3.0-or-later
// The operations on what the sampler holds beside its samples and programs:
// its overall settings, read and written (the baud rate they carry moves the
// computer's port with the sampler), its catalog, and the search for the rate
// its RS-232 port runs at. Each returns its report, and beside it what it
// read.
//
// None of them takes the busy guard: each is one step of a command (the
// settings command reads, writes and reads back; the catalog is read before a
// receive), and the command holds the guard around all of its steps.
// An exception of the port passes up, as from every step on the line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/backup/RateDetect.h"
#include "core/link/Machine.h"
#include "core/op/Operation.h"
#include "core/settings/OverallSettings.h"
#include "core/settings/OverallSettingsTransfer.h"

namespace s9 {

// The item each of these reports on.
inline constexpr char kSettingsItem[] = "overall settings";
inline constexpr char kCatalogItem[] = "catalog";
inline constexpr char kRateItem[] = "baud rate";

struct SettingsRead {
  OperationReport report;
  // LoadOverallSettingsToTempArray's code (0 when they came).
  int code = 0;
  // The message as received, bytes nobody knows the meaning of included, and
  // the record read from it; both as they were before when nothing came.
  std::array<uint8_t, kOverallSettingsLength> message{};
  OverallSettings settings;
};

// Asks the sampler for its overall settings. On a failure the headline is
// what the sampler did wrong (LoadOverallSettingsErrorText for the line) and
// the reason the text of an exception behind it, if any; stopped when the
// user asked to stop.
SettingsRead ReadSettings(Machine& line, OperationControl& control);

struct WriteSettingsOptions {
  // The message to send, as received with the edited fields written in.
  std::array<uint8_t, kOverallSettingsLength> message{};
};

struct SettingsWritten {
  OperationReport report;
  // SendOverallSettings's code.
  int code = kSettingsSent;
  // The rate the message carries.
  int newBaud = 0;
};

// Why settings whose message did not leave the transmit queue may not have
// arrived, with the rate the port stays at.
std::string NotDrainedText(int portBaud);

// Sends the settings (SendOverallSettings: a new rate moves the port after
// the message has left at the old one). The reason of a failure says what
// happened and what the port runs at now.
SettingsWritten WriteSettings(Machine& line, const WriteSettingsOptions& options,
                              OperationControl& control);

struct ReadCatalogOptions {
  // Log both lists, as the window's catalog command and the CLI's do.
  bool print = false;
  // The lead delay before the request, for a request that follows another.
  bool leadDelay = false;
  // Log the failure's line (LogCatalogError), as a command does; a window
  // that shows the failure in a box of its own leaves it out.
  bool logFailure = true;
};

struct CatalogRead {
  OperationReport report;
  // GetCatalog's code.
  int code = kCatalogRead;
  // Empty when none came.
  Catalog catalog;
};

// Reads the catalog (GetCatalog, logged as its failures always were). The
// reason of a failure is the line the log gives for it; for a stop the line
// the receive gave.
CatalogRead ReadCatalog(Machine& line, const ReadCatalogOptions& options,
                        OperationControl& control);

struct RateFound {
  OperationReport report;
  RateDetectResult result;
};

// Looks for the sampler's rate (DetectRate above). Done with the rate found
// (the port stays there); failed with the rates tried when none answered
// (NoRateFoundLines, one sentence); stopped when the user asked to stop.
RateFound DetectRate(Machine& line, OperationControl& control);

}  // namespace s9
