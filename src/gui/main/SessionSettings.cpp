// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/SessionSettings.h"

#include <optional>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "gui/ChoosablePort.h"
#include "gui/Prompts.h"
#include "gui/RegHelper.h"
#include "gui/StoredOptions.h"
#include "gui/Texts.h"

namespace s9gui {

bool LoadSessionSettings(s9::UserOptions& options, s9::Machine& machine, ChoosablePort& port,
                         Prompts& prompts, s9::Frontend& log) {
  TRegHelper reg(true);
  if (reg.Failed()) {
    SetDefaultOptions(options, machine);
    return false;
  }
  // A first start of this version after an earlier one that kept its values
  // under the old name: they come over, and it is not a first run.
  reg.TakeOverEarlierStore();
  // Any stored version means this is not the first run; it is not compared.
  if (reg.ReadString("Version").isEmpty()) {
    reg.WriteString("Version", QString::fromLatin1(kAppVersion));
    log.LogLine((FirstRunText(reg.Location()) + Tr(kCreditsLine)).toStdString());
  }
  ReadStoredOptions(reg, options, machine);
  // The port of the last run, if it is still there: the first command does
  // not ask again.
  int midiChannel = kDefaultMidiChannel;
  reg.ReadInt("MidiChannel", midiChannel, kDefaultMidiChannel);
  if (const std::optional<PortChoice> stored =
          UsableStoredPort(reg.ReadString("Port"), midiChannel)) {
    port.Restore(*stored);
  }
  prompts.RestoreFolders(reg.ReadString("LastOpenFolder"), reg.ReadString("LastSaveFolder"));
  return true;
}

void SaveSessionSettings(const s9::UserOptions& options, const s9::Machine& machine,
                         const ChoosablePort& port, const Prompts& prompts, int serialBaud) {
  // The closing store may not create the key: settings the user deleted while
  // the program ran stay deleted.
  TRegHelper reg(false);
  WriteStoredOptions(reg, options, machine);
  if (machine.MidiLine()) {
    // MIDI's rate is the line's, not a choice to keep: a serial port chosen
    // in the next run starts at the rate it had.
    reg.WriteInt("Baud", serialBaud);
  }
  reg.WriteString("Port", StoredPortText(port.Choice()));
  if (port.Choice() && port.Choice()->IsMidi()) {
    reg.WriteInt("MidiChannel", port.Choice()->channel);
  }
  // A folder not known in this run keeps the one stored before.
  if (!prompts.OpenFolder().isEmpty()) {
    reg.WriteString("LastOpenFolder", prompts.OpenFolder());
  }
  if (!prompts.SaveFolder().isEmpty()) {
    reg.WriteString("LastSaveFolder", prompts.SaveFolder());
  }
}

}  // namespace s9gui
