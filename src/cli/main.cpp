// s9link-cli: the desktop application's commands for scripts and terminals.
//
//   s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N] [--rtscts]
//              COMMAND [ARGS]
//
// Log lines go to stdout and message texts to stderr, as CliFrontend writes
// them. Exit status: 0 success, 1 the command failed, 2 bad usage, 128 + N
// stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 stdout closed).
#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QStringList>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/Commands.h"
#include "cli/StopSignals.h"
#include "core/Version.h"
#include "core/link/Machine.h"
#include "core/sim/SimulatedPort.h"
#include "core/sim/VirtualSampler.h"
#include "midi/MidiLines.h"
#include "midi/MidiPortFactory.h"
#include "qt/QtSerialPort.h"

namespace {

using s9::cli::Command;
using s9::cli::kExitFailed;
using s9::cli::kExitOk;
using s9::cli::kExitUsage;

// Exclusive channels as the sampler shows them.
constexpr int kLowestChannel = 1;
constexpr int kHighestChannel = 16;

const char kUsage[] =
    "usage: s9link-cli [--port DEVICE | --midi LINE [--channel N] | --virtual] [--baud N]\n"
    "                  [--rtscts] COMMAND [ARGS]\n"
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
    "  --help         show this text\n"
    "  --version      show the version and the licence\n"
    "\n"
    "commands:\n"
    "  ports\n"
    "      List the lines that can be opened now, one per line: the option to give\n"
    "      (--port, --midi or --virtual), a tab, and what the line is.\n";

const char kUsageEnd[] =
    "\n"
    "'s9link-cli help COMMAND' or 's9link-cli COMMAND --help' shows a command's usage.\n"
    "Ctrl+C stops a command the way Escape does in the window: the sampler is told,\n"
    "and no half-received file is left.\n"
    "Exit status: 0 done, 1 the command failed, 2 bad usage, 128+N stopped by\n"
    "signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 output pipe closed).\n";

void PrintUsage(std::FILE* to) {
  std::fputs(kUsage, to);
  for (const Command& command : s9::cli::Commands()) {
    std::string left(command.name);
    if (!command.arguments.empty()) {
      left += ' ';
      left += command.arguments;
    }
    std::fprintf(to, "  %s\n      %.*s\n", left.c_str(), static_cast<int>(command.help.size()),
                 command.help.data());
  }
  std::fprintf(to, "  %s\n      %s\n", "help COMMAND", "Show a command's usage.");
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

struct Options {
  std::optional<std::string> port;
  std::optional<std::string> midi;
  std::optional<int> channel;
  bool virtualSampler = false;
  int baud = s9::kDefaultBaud;
  bool baudGiven = false;
  bool rtscts = false;
};

std::optional<int> ParseBaud(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < s9::kLowestBaud || value > s9::kHighestBaud) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseChannel(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < kLowestChannel || value > kHighestChannel) {
    return std::nullopt;
  }
  return value;
}

// Every line a command could be given now, one per line: what to give, a
// tab, and what it is.
int ListPorts() {
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString about =
        info.description().isEmpty() ? QStringLiteral("serial port") : info.description();
    std::printf("--port %s\t%s\n", info.systemLocation().toLocal8Bit().constData(),
                about.toLocal8Bit().constData());
  }
  for (const s9::midi::MidiLineInfo& line : s9::midi::ListMidiLines()) {
    std::printf("--midi %s\t%s\n", line.line.c_str(), line.label.c_str());
  }
  std::printf("--virtual\tthe built-in virtual S950\n");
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
// left with half a message. False when they could not all go out; the reason
// is then the front-end's last log line.
bool DrainBeforeClosing(s9::Machine& machine) {
  s9::SerialPort& port = machine.port();
  try {
    if (machine.DrainTransmit() == 0) {
      return true;
    }
    // Reported as never sent: closing must not wait for them a second time.
    if (port.IsOpen()) {
      port.FlushOut();
    }
  } catch (const std::exception&) {
    // The port failed while the queue was emptied; already told.
  }
  return false;
}

// Runs the command against a Machine on the chosen port. Port failures and
// unexpected errors end the command here; a stop asked for by a signal ends
// the process with 128 + the signal's number, whatever the command achieved.
int RunCommand(const Command& command, const Options& options,
               const std::vector<std::string>& args) {
  CliFrontend frontend;
  std::unique_ptr<s9::VirtualSampler> sampler;
  std::unique_ptr<s9::SerialPort> port;
  if (options.virtualSampler) {
    sampler = std::make_unique<s9::VirtualSampler>(s9::VirtualSampler::WithDemoContent());
    port = std::make_unique<s9::SimulatedPort>(*sampler);
  } else if (options.midi) {
    port = s9::midi::MakeMidiPort(*options.midi);
  } else {
    // Without --port only a command that works on files alone runs; should
    // it reach for the line, it is told that no port was given.
    const std::optional<QString> device =
        options.port ? std::optional<QString>(QString::fromStdString(*options.port)) : std::nullopt;
    port = std::make_unique<s9::QtSerialPort>([device] { return device; });
    static_cast<s9::QtSerialPort&>(*port).SetNotice([&](auto l) { frontend.LogLine(l); });
  }
  s9::Machine machine(*port, frontend);
  const std::string name(command.name);
  machine.ForceHWFlowControl = options.rtscts;
  // A MIDI line runs at its one rate, and the exclusive messages on it carry
  // the channel the sampler listens on.
  const int baud = options.midi ? s9::midi::kMidiBaud : options.baud;
  if (options.midi) {
    machine.MidiLine = true;
    machine.ExclusiveChannel = static_cast<uint8_t>(options.channel.value_or(kLowestChannel) - 1);
  }
  if (machine.ConfigurePort(baud) != 0) {
    frontend.Error(name, "the port cannot be set to " + std::to_string(baud) + " baud");
    return kExitFailed;
  }
  // A stop request lasts until the next command starts; asking again while
  // one is pending would only wake the waits once more.
  const auto requestStop = [&machine] {
    if (!machine.UserAbort) {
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
  if (!DrainBeforeClosing(machine)) {
    const std::string& reason = frontend.LastReason();
    frontend.Error(name, reason.empty() ? "bytes queued for the sampler were never sent." : reason);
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
  // Many failures are told only in the log; stderr says why in one line.
  if (status == kExitFailed && !frontend.WroteToStderr()) {
    const std::string& reason = frontend.LastReason();
    frontend.Error(name, reason.empty() ? "the command failed."
                                        : WithLineHint(reason, options.midi.has_value()));
  }
  return status;
}

int Main(const std::vector<std::string>& argv) {
  Options options;
  std::size_t i = 0;
  // Options come before the command; the words after it are the command's.
  for (; i < argv.size() && argv[i].starts_with("-"); ++i) {
    const std::string& arg = argv[i];
    // --port and --baud take their value as the next word or after '='.
    const auto value = [&](std::string_view option) -> std::optional<std::string> {
      if (arg.starts_with(std::string(option) + "=")) {
        return arg.substr(option.size() + 1);
      }
      if (arg == option && i + 1 < argv.size()) {
        return argv[++i];
      }
      return std::nullopt;
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return kExitOk;
    }
    if (arg == "--version") {
      std::fputs(s9::VersionText("s9link-cli").c_str(), stdout);
      return kExitOk;
    }
    if (arg == "--virtual") {
      options.virtualSampler = true;
    } else if (arg == "--rtscts") {
      options.rtscts = true;
    } else if (arg == "--port" || arg.starts_with("--port=")) {
      options.port = value("--port");
      if (!options.port || options.port->empty()) {
        return UsageError("--port needs a device, e.g. --port /dev/ttyUSB0");
      }
    } else if (arg == "--midi" || arg.starts_with("--midi=")) {
      options.midi = value("--midi");
      if (!options.midi || !s9::midi::IsMidiLineName(*options.midi) ||
          options.midi->ends_with(':')) {
        return UsageError("--midi needs a line, e.g. --midi hw:1,0,0 or --midi jack:s9link-sim");
      }
    } else if (arg == "--channel" || arg.starts_with("--channel=")) {
      const std::optional<std::string> text = value("--channel");
      options.channel = text ? ParseChannel(*text) : std::nullopt;
      if (!options.channel) {
        return UsageError("--channel needs a channel from 1 to 16, e.g. --channel 1");
      }
    } else if (arg == "--baud" || arg.starts_with("--baud=")) {
      const std::optional<std::string> text = value("--baud");
      const std::optional<int> baud = text ? ParseBaud(*text) : std::nullopt;
      if (!baud) {
        return UsageError("--baud needs a rate from 300 to 115200, e.g. --baud 38400");
      }
      options.baud = *baud;
      options.baudGiven = true;
    } else {
      return UsageError("unknown option \"" + arg + "\"");
    }
  }
  if (i == argv.size()) {
    std::fputs("s9link-cli: no command given\n", stderr);
    PrintUsage(stderr);
    return kExitUsage;
  }

  if (options.midi && (options.port || options.virtualSampler)) {
    return UsageError("give one of --port, --midi and --virtual");
  }
  if (options.midi && (options.baudGiven || options.rtscts)) {
    return UsageError(
        "a MIDI line always runs at 31250 baud, without flow control: "
        "--baud and --rtscts apply to a serial port");
  }
  if (options.channel && !options.midi) {
    return UsageError("--channel applies to a MIDI line (--midi LINE)");
  }

  const std::string& name = argv[i];
  const std::vector<std::string> args(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      argv.end());
  if (name == "help") {
    if (args.empty()) {
      PrintUsage(stdout);
      return kExitOk;
    }
    const Command* command = s9::cli::FindCommand(args.front());
    if (command == nullptr || args.size() > 1) {
      return UsageError("no command \"" + args.front() + "\"");
    }
    PrintCommandHelp(*command);
    return kExitOk;
  }
  if (name == "ports") {
    if (!args.empty()) {
      return UsageError("ports takes no arguments");
    }
    return ListPorts();
  }
  const Command* command = s9::cli::FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command \"" + name + "\"");
  }
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      PrintCommandHelp(*command);
      return kExitOk;
    }
  }
  if (options.virtualSampler && options.port) {
    return UsageError("give either --port or --virtual, not both");
  }
  if (!options.virtualSampler && !options.port && !options.midi &&
      (command->needsSampler == nullptr || command->needsSampler(args))) {
    return UsageError("no sampler: give --port DEVICE, --midi LINE or --virtual");
  }
  return RunCommand(*command, options, args);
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
  std::vector<std::string> args;
  for (const QString& arg : QCoreApplication::arguments().mid(1)) {
    args.push_back(arg.toStdString());
  }
  const int status = Main(args);
  // A signal that came after the command's own check still makes the exit
  // status say so: a script must not read an interrupted run as a clean one.
  if (const int signal = s9::cli::StopSignal(); signal != 0) {
    return s9::cli::ExitStatusForSignal(signal);
  }
  return status;
}
