// SPDX-License-Identifier: GPL-3.0-or-later
// s9link-cli: the desktop application's commands for scripts and terminals.
//
//   s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N] [--rtscts]
//              [--quiet | --verbose] COMMAND [ARGS]
//
// The options may also follow the command, among its own (CommandLine.h).
//
// Log lines go to stdout and message texts to stderr, as CliFrontend writes
// them. Exit status: 0 success, 1 the command failed, 2 bad usage, 128 + N
// stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 stdout closed).
#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/StopSignals.h"
#include "core/Version.h"
#include "core/link/LineDescription.h"
#include "core/link/Machine.h"
#include "core/sim/VirtualSampler.h"
#include "midi/LinePort.h"
#include "midi/MidiLines.h"

namespace {

using s9::cli::Command;
using s9::cli::GlobalOptions;
using s9::cli::kExitFailed;
using s9::cli::kExitOk;
using s9::cli::kExitUsage;

const char kUsage[] =
    "usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N]\n"
    "                  [--rtscts] [--quiet | --verbose] COMMAND [ARGS]\n"
    "\n"
    "Talks to an Akai S900/S950 sampler over RS-232 or MIDI.\n"
    "\n"
    "options:\n"
    "  --port DEVICE  the serial device the sampler is connected to, e.g. /dev/ttyUSB0\n"
    "  --midi LINE    the MIDI line the sampler is connected to, at 31250 baud:\n"
    "                 hw:CARD,DEVICE[,SUBDEVICE] for a MIDI interface (e.g. hw:1,0,0),\n"
    "                 jack:CLIENT for a JACK client (e.g. jack:s9link-sim)\n"
    "  --channel N    the exclusive channel on a MIDI line, 1 to 16 (default 1)\n"
    "  --virtual      use the built-in virtual S950, which holds demo samples and\n"
    "                 programs, instead of a serial port\n"
    "  --baud N       the baud rate set on the sampler, 300 to 115200 (default 38400)\n"
    "  --rtscts       use hardware flow control below 50000 baud too\n"
    "  -q, --quiet    print only what the command reports and its errors, not the log\n"
    "  -v, --verbose  print the whole log, with the records that transfers print in full\n"
    "  --help         show this text\n"
    "  --version      show the version and the licence\n"
    "\n"
    "commands:\n";

const char kUsageEnd[] =
    "\n"
    "Every option may also follow the command, among its own, and takes its value\n"
    "as the next word or after '='; -- ends the options.\n"
    "'s9link-cli help COMMAND' or 's9link-cli COMMAND --help' shows a command's usage.\n"
    "Ctrl+C stops a command the way Escape does in the window: the sampler is told,\n"
    "and no half-received file is left.\n"
    "Exit status: 0 done, 1 the command failed, 2 bad usage, 128+N stopped by\n"
    "signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 output pipe closed).\n";

// The two commands that open no line, answered here.
const Command kPorts{
    "ports",
    "",
    "List the lines that can be opened now, one per line: the option to give\n"
    "      (--port, --midi or --virtual), a tab, and what the line is.\n"
    "      --json: one JSON document of them instead (s9link-cli(1), JSON OUTPUT).",
    "listing the lines",
    nullptr,
    nullptr,
    s9::cli::JsonOnlyOptionShapes};
const Command kHelp{"help", "COMMAND", "Show a command's usage.", "showing the usage", nullptr};

// Any command of that name, or nullptr.
const Command* FindAnyCommand(std::string_view name) {
  if (name == kPorts.name) {
    return &kPorts;
  }
  if (name == kHelp.name) {
    return &kHelp;
  }
  return s9::cli::FindCommand(name);
}

void PrintUsage(std::FILE* to) {
  std::fputs(kUsage, to);
  const auto entry = [to](const Command& command) {
    std::string left(command.name);
    if (!command.arguments.empty()) {
      left += ' ';
      left += command.arguments;
    }
    std::fprintf(to, "  %s\n      %.*s\n", left.c_str(), static_cast<int>(command.help.size()),
                 command.help.data());
  };
  entry(kPorts);
  for (const Command& command : s9::cli::Commands()) {
    entry(command);
  }
  entry(kHelp);
  std::fputs(kUsageEnd, to);
}

void PrintCommandHelp(const Command& command) {
  std::printf("%s\n\n%.*s\n", s9::cli::UsageLine(command).c_str(),
              static_cast<int>(command.help.size()), command.help.data());
}

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "s9link-cli: %s (try --help)\n", problem.c_str());
  return kExitUsage;
}

// Every line a command could be given now, one per line: what to give, a
// tab, and what it is; with --json as
// {"ports":[{"line":"/dev/ttyUSB0","kind":"serial","description":"..."},...]}.
int ListPorts(bool json) {
  struct Line {
    std::string_view kind;
    std::string_view option;
    std::optional<std::string> line;  // none for the virtual S950
    std::string description;
  };
  std::vector<Line> lines;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString about =
        info.description().isEmpty() ? QStringLiteral("serial port") : info.description();
    lines.push_back({s9::LineKindWord(s9::LineKind::kSerial), s9::LineOption(s9::LineKind::kSerial),
                     info.systemLocation().toStdString(), about.toStdString()});
  }
  for (const s9::midi::MidiLineInfo& line : s9::midi::ListMidiLines()) {
    lines.push_back({s9::LineKindWord(s9::LineKind::kMidi), s9::LineOption(s9::LineKind::kMidi),
                     line.line, line.label});
  }
  lines.push_back({s9::LineKindWord(s9::LineKind::kVirtual), s9::LineOption(s9::LineKind::kVirtual),
                   std::nullopt, "the built-in virtual S950"});
  if (!json) {
    for (const Line& line : lines) {
      std::printf("%.*s%s%s\t%s\n", static_cast<int>(line.option.size()), line.option.data(),
                  line.line ? " " : "", line.line.value_or("").c_str(), line.description.c_str());
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
  }
  s9::cli::JsonWriter document;
  document.BeginObject().Key("ports").BeginArray();
  for (const Line& line : lines) {
    document.BeginObject().Key("line");
    if (line.line) {
      document.String(*line.line);
    } else {
      document.Null();
    }
    document.Key("kind").String(line.kind).Key("description").String(line.description).EndObject();
  }
  document.EndArray().EndObject();
  std::printf("%s\n", document.Text().c_str());
  return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl+C (SIGINT)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (the terminal went away)";
    default:
      return "signal " + std::to_string(signal);
  }
}

// A failure that came from a wait for the line gets a word on what to check.
std::string WithLineHint(const std::string& reason, bool midi) {
  if (reason.find("timeout") == std::string::npos) {
    return reason;
  }
  // Most of the link's lines end a sentence; some end with a count.
  const bool endsSentence = reason.ends_with('!') || reason.ends_with('.');
  return reason + (endsSentence ? "" : ".") +
         (midi ? " Check both MIDI cables (each OUT to the other's IN), that the sampler is set to "
                 "MIDI control (MIDI menu 5) and that --channel matches its channel."
               : " Check the cable, that the sampler is set to RS232 control (MIDI menu 5) and "
                 "that --baud matches its rate.");
}

// The last step of every command, also of a failed or stopped one: the bytes
// still queued (the end of a dump, the function that closes it, the tail of a
// program) must reach the line before the port is closed, or the sampler is
// left with half a message. Empty when they all went out; else why not, in
// the words the log gave.
std::string DrainBeforeClosing(s9::Machine& machine) {
  s9::SerialPort& port = machine.port();
  std::string reason = "bytes queued for the sampler were never sent.";
  try {
    if (machine.DrainTransmit() == 0) {
      return {};
    }
    if (!port.IsOpen()) {
      return reason;
    }
    reason = std::to_string(port.OutQueueUsed()) +
             " bytes were never sent: the line stopped taking them.";
  } catch (const std::exception& e) {
    // The port itself failed while the queue was emptied.
    return e.what();
  }
  try {
    // Reported as never sent: closing must not wait for them a second time.
    port.FlushOut();
  } catch (const std::exception&) {
    // Already told.
  }
  return reason;
}

// Runs the command against a Machine on the chosen port. Port failures and
// unexpected errors end the command here; a stop asked for by a signal ends
// the process with 128 + the signal's number, whatever the command achieved.
int RunCommand(const Command& command, const GlobalOptions& options, bool json,
               const std::vector<std::string>& args) {
  CliFrontend frontend;
  // A JSON document is all that goes to stdout.
  frontend.SetVerbosity(json || options.quiet ? s9::cli::Verbosity::kQuiet
                        : options.verbose     ? s9::cli::Verbosity::kVerbose
                                              : s9::cli::Verbosity::kNormal);
  frontend.SetCommand(command.name);
  const s9::LineDescription line = s9::cli::ChosenLine(options);
  std::unique_ptr<s9::VirtualSampler> sampler;
  s9::LinePortContext context;
  if (line.IsVirtual()) {
    sampler = std::make_unique<s9::VirtualSampler>(s9::VirtualSampler::WithDemoContent());
    context.sampler = sampler.get();
  }
  context.notice = [&](std::string_view l) { frontend.LogLine(l); };
  const std::unique_ptr<s9::SerialPort> port = s9::MakeLinePort(line, context);
  s9::Machine machine(*port, frontend);
  const std::string name(command.name);
  machine.SetForceHardwareFlowControl(line.rtscts);
  // A MIDI line runs at its one rate, and the exclusive messages on it carry
  // the channel the sampler listens on.
  const int baud = line.LineBaud();
  s9::UseLine(machine, line);
  if (machine.ConfigurePort(baud) != 0) {
    frontend.Error(name, "the port cannot be set to " + std::to_string(baud) + " baud");
    return kExitFailed;
  }
  // A stop request lasts until the next command starts; asking again while
  // one is pending would only wake the waits once more.
  const auto requestStop = [&machine] {
    if (!machine.StopRequested()) {
      machine.RequestAbort();
    }
  };
  frontend.SetStopHandler(requestStop);
  const s9::cli::StopNotifier notifier(requestStop);

  int status = kExitFailed;
  try {
    status = command.run(machine, args);
  } catch (const s9::PortError& e) {
    frontend.Error(name, e.what());
  } catch (const std::exception& e) {
    frontend.Error(name, "unexpected error while " + std::string(command.step) + ": " + e.what());
  } catch (...) {
    frontend.Error(name, "unexpected error while " + std::string(command.step) + ".");
  }
  if (const std::string unsent = DrainBeforeClosing(machine); !unsent.empty()) {
    frontend.Error(name, unsent);
    status = kExitFailed;
  }

  if (const int signal = s9::cli::StopSignal(); signal != 0) {
    // A closed output pipe ends quietly, as the tools at the pipe's other end expect.
    if (signal != SIGPIPE) {
      frontend.Error(name, "stopped by " + SignalName(signal) + ".");
    }
    return s9::cli::ExitStatusForSignal(signal);
  }
  if (!frontend.OutputError().empty()) {
    frontend.Error(name, "the log could not be written to stdout: " + frontend.OutputError() + ".");
    status = kExitFailed;
  }
  // A failure the command has not told on stderr gets one line there: the
  // reason the command gave.
  if (status == kExitFailed && !frontend.WroteToStderr()) {
    const std::string& reason = frontend.FailureReason();
    frontend.Error(name,
                   reason.empty() ? "the command failed." : WithLineHint(reason, line.IsMidi()));
  }
  return status;
}

int Main(const std::vector<std::string>& argv) {
  s9::cli::CommandLine line;
  const s9::cli::CommandLineProblem problem = s9::cli::ParseCommandLine(
      argv,
      [](std::string_view name) -> std::optional<std::vector<s9::cli::Option>> {
        const Command* command = FindAnyCommand(name);
        if (command == nullptr) {
          return std::nullopt;
        }
        return command->options != nullptr ? command->options() : std::vector<s9::cli::Option>();
      },
      line);
  const GlobalOptions& options = line.options;
  const std::string& name = line.command;
  const Command* command = name.empty() ? nullptr : FindAnyCommand(name);
  // --help and --version answer whatever else the line holds.
  if (options.help) {
    if (command != nullptr) {
      PrintCommandHelp(*command);
    } else {
      PrintUsage(stdout);
    }
    return kExitOk;
  }
  if (options.version) {
    std::fputs(s9::VersionText("s9link-cli").c_str(), stdout);
    return kExitOk;
  }
  if (!problem.text.empty()) {
    return problem.ofCommand ? s9::cli::UsageError(*command, problem.text)
                             : UsageError(problem.text);
  }
  if (name.empty()) {
    std::fputs("s9link-cli: no command given\n", stderr);
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (const std::string conflict = s9::cli::ConflictingOptions(options, line.json);
      !conflict.empty()) {
    return UsageError(conflict);
  }

  const std::vector<std::string>& args = line.words;
  if (name == kHelp.name) {
    // Its words are arguments only; the options were read with the others.
    std::vector<std::string> topics;
    s9::cli::ParseOptions(args, {}, name, topics);
    if (topics.empty()) {
      PrintUsage(stdout);
      return kExitOk;
    }
    const Command* topic = FindAnyCommand(topics.front());
    if (topic == nullptr || topics.size() > 1) {
      return UsageError("no command \"" + topics.front() + "\"");
    }
    PrintCommandHelp(*topic);
    return kExitOk;
  }
  if (name == kPorts.name) {
    const std::optional<bool> json = s9::cli::ParseJsonOnly(kPorts, args);
    return json ? ListPorts(*json) : kExitUsage;
  }
  if (command == nullptr) {
    return UsageError("unknown command \"" + name + "\"");
  }
  if (options.virtualSampler && options.port) {
    return UsageError("give either --port or --virtual, not both");
  }
  if (!options.virtualSampler && !options.port && !options.midi &&
      (command->needsSampler == nullptr || command->needsSampler(args))) {
    return UsageError("no sampler: give --port DEVICE, --midi LINE or --virtual");
  }
  return RunCommand(*command, options, line.json, args);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Before anything else, so that no signal finds the default action that
  // ends the process in the middle of a transfer.
  s9::cli::InstallStopSignals();
  // The serial port's waits run Qt event loops. Qt's own event dispatcher,
  // not GLib's: GLib wakes its loop with a write and a read of an event
  // descriptor whenever a watch on the port is switched on or off, which a
  // receive does twice a packet, and the command has no GLib sources to serve.
  qputenv("QT_NO_GLIB", "1");
  QCoreApplication app(argc, argv);
  // The words as the bytes the user gave: a file name need not be UTF-8, and
  // QCoreApplication::arguments() would decode it into text, turning each
  // byte it cannot read into U+FFFD, so that a file of that name could be
  // neither found nor written. Qt's own options, if it took any, are gone
  // from argv by now.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const int status = Main(args);
  // A signal that came after the command's own check still makes the exit
  // status say so: a script must not read an interrupted run as a clean one.
  if (const int signal = s9::cli::StopSignal(); signal != 0) {
    return s9::cli::ExitStatusForSignal(signal);
  }
  return status;
}
