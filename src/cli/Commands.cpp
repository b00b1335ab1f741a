// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/BackupCommands.h"
#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/ProgramCommand.h"
#include "cli/SampleParams.h"
#include "cli/Settings.h"
#include "core/codec/NameText.h"
#include "core/io/ByteSource.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/op/ProgramOps.h"
#include "core/op/SampleOps.h"
#include "core/op/SettingsOps.h"
#include "core/op/UserOptions.h"
#include "core/program/ProgramTransfer.h"
#include "core/sound/PrepareSample.h"
#include "core/transfer/SampleDump.h"

namespace s9::cli {

namespace {

// The words of a command that receives into a file: "--overwrite" and the
// others, and its arguments in order.
struct ReceiveArgs {
  bool overwrite = false;
  bool sixteenBits = false;  // get-sample --16bit
  bool json = false;         // get-sample, get-programs --json
  std::vector<std::string> words;
};

// The setters write into `parsed`, so it must outlive the returned list. Only get-sample has the
// 16-bit flag; for get-programs it is left out of the table and is therefore refused as an unknown
// option.
std::vector<Option> ReceiveOptionList(std::string_view command, ReceiveArgs& parsed) {
  std::vector<Option> options{Flag("--overwrite", parsed.overwrite)};
  if (command == "get-sample") {
    options.push_back(Flag(OptionFlag("Write16BitWavs"), parsed.sixteenBits));
  }
  options.push_back(Flag(kJsonOption, parsed.json));
  return options;
}

// Command::options is a plain function pointer without parameters, so the command's name has to be
// part of the type: each name gives a function of its own to put in the table.
template <const char* kName>
std::vector<Option> ReceiveOptionShapes() {
  ReceiveArgs unused;
  return OptionShapes(ReceiveOptionList(kName, unused));
}
// Named arrays rather than literals, because a string literal cannot be a template argument for a
// pointer. The text must match the command's name in the table, as ReceiveOptionList compares it.
constexpr char kGetSample[] = "get-sample";
constexpr char kGetPrograms[] = "get-programs";

// Nothing when an option is unknown (reported as bad usage).
std::optional<ReceiveArgs> ParseReceiveArgs(const Command& command,
                                            std::span<const std::string> args) {
  // Declared before `options`, whose setters refer to it. The parse is over when it is returned,
  // so the caller's copy no longer depends on those references.
  ReceiveArgs parsed;
  const std::vector<Option> options = ReceiveOptionList(command.name, parsed);
  if (const std::string problem = ParseOptions(args, options, command.name, parsed.words);
      !problem.empty()) {
    UsageError(command, problem);
    return std::nullopt;
  }
  return parsed;
}

// "Get list of samples and programs": the catalog, printed as the log shows
// it, or with --json as {"samples":[...],"programs":[...]}.
int RunCatalog(Machine& machine, std::span<const std::string> args) {
  // FindCommand's result is used without a check, here and in the other Run functions, so the name
  // must match a row of CommandTable. A row renamed there alone would leave a null pointer here.
  const std::optional<bool> json = ParseJsonOnly(*FindCommand("catalog"), args);
  if (!json) {
    return kExitUsage;
  }
  // The words are read before the guard is taken, so bad usage is reported without claiming the
  // line.
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  // Must live across ReadCatalog, which prints the list: the scope lets those lines through even
  // with --quiet. With --json it is inactive and the read is told not to print.
  const CliFrontend::ResultScope result(machine.frontend(), /*active=*/!*json);
  OperationControl control(machine, machine.frontend());
  const CatalogRead read = ReadCatalog(machine, {.print = !*json}, control);
  if (!read.report.Done()) {
    // A failed read prints no document even with --json; only the reason and the exit status tell
    // of it.
    CliFrontend::SetFailureReason(machine.frontend(), read.report.reason);
    return kExitFailed;
  }
  const Catalog& catalog = read.catalog;
  if (!*json) {
    return kExitOk;
  }
  JsonWriter document;
  document.BeginObject();
  // Both lists take one path and so have the same shape, with "samples" first. A sampler without
  // programs gives "programs":[] rather than a missing key. The pairs hold copies of the lists,
  // and both must have the same entry type for the braces to form one list.
  for (const auto& [key, entries] :
       {std::pair{"samples", catalog.samples}, std::pair{"programs", catalog.programs}}) {
    document.Key(key).BeginArray();
    for (const NamedIndex& entry : entries) {
      AddNumberedName(document, entry.index, entry.name);
    }
    document.EndArray();
  }
  document.EndObject();
  return PrintJson(machine.frontend(), document);
}

// Receives the first sample of that exact name into a .aki file (".aki" in any
// case) or a WAV file (any other name).
int RunGetSample(Machine& machine, std::span<const std::string> words) {
  const Command& command = *FindCommand("get-sample");
  const std::optional<ReceiveArgs> parsed = ParseReceiveArgs(command, words);
  if (!parsed) {
    return kExitUsage;
  }
  const std::vector<std::string>& args = parsed->words;
  // The name is one word, so a sample name with a space has to be quoted in the shell: MY KICK
  // a.wav would be three words and is refused.
  if (args.size() != 2) {
    return UsageError(command, "get-sample needs a sample name and a file");
  }
  Frontend& fe = machine.frontend();
  // Opened before the first check that can refuse, so that with --json the document stays alone on
  // stdout on the early ways out too.
  const CliFrontend::JsonScope quiet(fe, parsed->json);
  ReceiveSampleOptions options;
  options.sample = args[0];
  options.path = args[1];
  options.existing = parsed->overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse;
  options.receive.write16BitWavs = parsed->sixteenBits;
  const std::string headline = "The sample \"" + options.sample + "\" was not saved.";
  // Turns a refusal before the transfer into a report of one item, so that these ways out also
  // give a JSON document when asked, and exit status 1. It refers to the locals above and may only
  // be called within this function.
  const auto refused = [&](std::string reason) {
    OperationReport report =
        SingleItemReport(Outcome::kRefused, options.sample, headline, std::move(reason));
    return FinishCommand(fe, command.name, report, parsed->json);
  };
  // Checked before the guard is taken, so a path that cannot be used costs no traffic with the
  // sampler. RefuseExistingFile has shown its message by then; the text here is the report's
  // reason.
  if (RefuseExistingFile(fe, options.path, parsed->overwrite)) {
    return refused("\"" + options.path.string() + "\" cannot be written, or is there already");
  }
  const BusyGuard busy(machine);
  if (!busy) {
    return refused("another command was talking to the sampler");
  }
  OperationControl control(machine, fe);
  const OperationReport report = ReceiveSample(machine, options, control);
  // The closing line follows a receive that began, not a name that was not
  // found nor a catalog that could not be read.
  if (report.Done() || report.items.front().status != ItemStatus::kNotReached) {
    ReportGetSampleResult(fe, report.Done() ? 0 : -1, options.path);
  }
  return FinishCommand(fe, command.name, report, parsed->json);
}

// Receives every program into one .prg file; with --json its report is the
// one document on stdout.
int RunGetPrograms(Machine& machine, std::span<const std::string> words) {
  const Command& command = *FindCommand("get-programs");
  const std::optional<ReceiveArgs> parsed = ParseReceiveArgs(command, words);
  if (!parsed) {
    return kExitUsage;
  }
  if (parsed->words.size() != 1) {
    return UsageError(command, "get-programs needs a file");
  }
  Frontend& fe = machine.frontend();
  const CliFrontend::JsonScope quiet(fe, parsed->json);
  ReceiveProgramsOptions options{
      .path = parsed->words[0],
      .existing = parsed->overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse,
      // The line a script has always read.
      .noProgramsLine = "there are no programs in the sampler: nothing was saved."};
  // The one way out once the words are read: refusals and the finished receive both pass through
  // it, so the exit status and the JSON document follow the same rules.
  const auto finish = [&](const OperationReport& report) {
    return FinishCommand(fe, command.name, report, parsed->json);
  };
  const auto refused = [&](std::string reason) {
    return finish(SingleItemReport(
        Outcome::kRefused, options.path.string(),
        "The programs were not saved to \"" + options.path.string() + "\".", std::move(reason)));
  };
  // The check is made here for the error code, which picks the reason in the report.
  // RefuseExistingFile then checks once more just to show its message; its result is not needed,
  // as the command is refused already.
  if (const std::error_code ec = CheckWriteTarget(options.path, options.existing)) {
    RefuseExistingFile(fe, options.path, parsed->overwrite);
    return refused(ec == std::errc::file_exists
                       ? "File already exists: give --overwrite to replace it."
                       : DescribeFileError(ec, options.path, FileStep::kReplace));
  }
  const BusyGuard busy(machine);
  if (!busy) {
    return refused("Communications busy. Try Again...");
  }
  OperationControl control(machine, fe);
  return finish(ReceivePrograms(machine, options, control));
}

// Why a file cannot be read, in a few words; empty when it can. Only a
// regular file is opened: a pipe would hang the check, a device be endless.
std::string UnreadableFile(const std::filesystem::path& path) {
  std::error_code ec;
  // The overload with `ec` reports a failed lookup without an exception. It follows symbolic
  // links, so a link to a folder is treated as the folder.
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) {
    return "there is no such file";
  }
  if (std::filesystem::is_directory(status)) {
    return "it is a folder, not a file";
  }
  RandomAccessFile file;
  // Opening the file is the real test of whether it can be read, as permissions alone may not
  // tell; nothing is read from it here.
  if (!file.Open(path, RandomAccessFile::Mode::kRead)) {
    return file.Error().message();
  }
  return {};
}

// Why `text` cannot be the rate of put --rate; empty when it can. A rate the
// dump header cannot carry is refused before anything is sent.
std::string RateProblem(const std::string& text, int& rate) {
  // Read as 64 bits so that a number too large for an int, such as 5000000000, reaches
  // SendRateProblem as itself instead of wrapping round to one that looks valid.
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "22050Hz" stops at the H, so `end` falls short and it is
  // refused. An empty text fails in from_chars itself. Only a clean number goes on to
  // SendRateProblem.
  const std::string problem = ec != std::errc{} || end != text.data() + text.size()
                                  ? "a rate in Hz, e.g. 22050"
                                  : SendRateProblem(value);
  if (!problem.empty()) {
    return "--rate \"" + text + "\" cannot be used: " + problem;
  }
  // Reached only for a rate that SendRateProblem accepted, so the narrowing comes after the range
  // check. On a problem `rate` keeps the caller's value.
  rate = static_cast<int>(value);
  return {};
}

// What put's options ask for.
struct PutArgs {
  // The send options at their first-start values, as the flags change them.
  UserOptions options;
  // The flags given.
  std::set<std::string_view> given;
  bool json = false;
};

// put's flags are the option table's rows for sending: --12bit, --left,
// --mix, --rate HZ, --no-rename.
std::vector<Option> PutOptions(PutArgs& parsed) {
  // Built from the shared option table, so a new row for sending with a flag becomes an option of
  // put without a change here, provided it is a switch or takes a rate: those are the two kinds
  // the loop knows.
  std::vector<Option> options;
  for (const UserOptionRow& row : UserOptionTable()) {
    // Rows of other parts, and rows for sending that have no command-line flag, are passed over.
    if (row.part != OptionPart::kSend || row.cliFlag.empty()) {
      continue;
    }
    // The type of the row's accessor tells the kind: one that gives a bool is a switch without a
    // value, and what is left is read as a rate.
    if (std::holds_alternative<bool& (*)(UserOptions&)>(row.field)) {
      // `row` is captured by reference, and `given` keeps a view of its flag, so the table behind
      // UserOptionTable must outlive the options and `parsed`.
      options.push_back({.name = row.cliFlag, .set = [&parsed, &row](const std::string&) {
                           // The flag stands for the row's `cliValue`, not simply for true, so a
                           // flag can also turn its option off.
                           SetOptionValue(row, parsed.options, row.cliValue ? 1 : 0);
                           parsed.given.insert(row.cliFlag);
                           return std::string();
                         }});
      continue;
    }
    // Only there to call RateProblem with an empty text for the missing-value message, which
    // reads: --rate "" cannot be used: a rate in Hz, e.g. 22050. That text is refused, so nothing
    // is stored in it.
    int unused = 0;
    options.push_back({.name = row.cliFlag,
                       .takesValue = true,
                       .set =
                           [&parsed, &row](const std::string& text) {
                             int rate = 0;
                             std::string problem = RateProblem(text, rate);
                             // Only an accepted rate changes the options and counts as given.
                             if (problem.empty()) {
                               SetOptionValue(row, parsed.options, rate);
                               parsed.given.insert(row.cliFlag);
                             }
                             return problem;
                           },
                       .missing = RateProblem("", unused)});
  }
  options.push_back(Flag(kJsonOption, parsed.json));
  return options;
}

std::vector<Option> PutOptionShapes() {
  PutArgs unused;
  return OptionShapes(PutOptions(unused));
}

// Sends sound and .aki files in the order given, then the last .prg file.
int RunPut(Machine& machine, std::span<const std::string> args) {
  const Command& command = *FindCommand("put");
  PutArgs parsed;
  std::vector<std::string> files;
  if (const std::string problem = ParseOptions(args, PutOptions(parsed), command.name, files);
      !problem.empty()) {
    return UsageError(command, problem);
  }
  // The set of given flags is asked, not the option values, because a value alone cannot tell a
  // flag from a default. The flag of the "UseRightChan" row is --left, hence the crossed names.
  const bool left = parsed.given.contains(OptionFlag("UseRightChan"));
  const bool mix = parsed.given.contains(OptionFlag("MixChannels"));
  // One channel, or the average of them all: not both.
  if (left && mix) {
    return UsageError(command, "put takes --left or --mix, not both");
  }
  if (files.empty()) {
    return UsageError(command, "put needs at least one file");
  }
  // A reference into `parsed`, which must stay alive until SendFiles has returned.
  const SendOptions& options = parsed.options.send;
  const std::vector<std::filesystem::path> paths(files.begin(), files.end());
  Frontend& fe = machine.frontend();
  const CliFrontend::JsonScope quiet(fe, parsed.json);
  // A batch with a file that cannot be read would stop there, after sending
  // the files before it: say so before anything is sent.
  for (const std::filesystem::path& path : paths) {
    if (const std::string problem = UnreadableFile(path); !problem.empty()) {
      fe.ShowMessage("Cannot send \"" + path.string() + "\": " + problem + ". Nothing was sent.");
      OperationReport report;
      report.outcome = Outcome::kRefused;
      report.headline = "Cannot send \"" + path.string() + "\".";
      report.reason = problem;
      // The report lists the whole batch, not just the bad file. For a.wav and a missing b.wav
      // both are "not reached", and only b.wav carries a reason. A path given twice has the reason
      // at both places, since the paths are compared.
      for (const std::filesystem::path& file : paths) {
        report.items.push_back(
            {file.string(), ItemStatus::kNotReached, file == path ? problem : std::string(), {}});
      }
      return FinishCommand(fe, command.name, report, parsed.json);
    }
  }
  OperationControl control(machine, fe);
  const OperationReport report = SendFiles(machine, {paths, options}, control);
  // The message tells the user on stderr what happened to the batch; FinishCommand then adds the
  // failure reason and, with --json, the document.
  if (!report.Done()) {
    fe.ShowMessage(SendFilesMessage(report));
  }
  return FinishCommand(fe, command.name, report, parsed.json);
}

// The commands, made on first use: the help of two is built from the core's
// tables of settings and loop modes.
const auto& CommandTable() {
  // Command::help is only a view, so the built text has to be static to last as long as the table.
  // It is initialised before `commands`, which refers to it.
  static const std::string settingsHelp =
      "Show the sampler's overall settings, or change those given and send them:\n" +
      SettingsOptionsHelp() +
      "\n      --json: the settings as one JSON document; with changes, the report of\n"
      "      the send instead (s9link-cli(1), JSON OUTPUT).";
  // Static for the same reason. The loop mode words come from LoopModeWords, so the help follows
  // the core's table instead of repeating it.
  static const std::string sampleParamsHelp =
      "Show one sample's parameters, on the sampler or in a .aki file, or change\n"
      "      those given with the editor window's checks: --name TEXT --pitch KEY\n"
      "      --fine -15..15 --loudness -50..50 --start N --end N --loop N (the loop\n"
      "      point, in words) --mode " +
      LoopModeWords("|", "|") +
      " --reversed|--normal.\n"
      "      The sampler is sent the new header and read back; a .aki file has its\n"
      "      parameters rewritten and nothing else. --json: the parameters as one JSON\n"
      "      document, without changes (s9link-cli(1), JSON OUTPUT).";
  // The fields follow the order of Command: name, arguments, help, step, run, needsSampler,
  // options. A null needsSampler marks a command that talks to the sampler whatever its words;
  // program and sample-params decide from their words. The array takes its size from the rows, so
  // a new command needs only a row here and its functions.
  static const std::array commands{
      Command{"catalog", "",
              "List the samples and programs in the sampler's memory.\n"
              "      --json: one JSON document of them instead (s9link-cli(1), JSON OUTPUT).",
              "reading the catalog", RunCatalog, nullptr, JsonOnlyOptionShapes},
      Command{"get-sample", "[--overwrite] [--16bit] NAME FILE",
              "Receive the sample NAME into FILE: a .aki file, or a 12-bit WAV file.\n"
              "      --16bit: a WAV file of 16-bit words, which every audio program reads;\n"
              "      sent back, it gives the sampler the same words as the 12-bit file.\n"
              "      An existing FILE is left alone unless --overwrite is given; then it is\n"
              "      replaced once the new one is complete. --json: the report of the receive\n"
              "      as one JSON document (s9link-cli(1), JSON OUTPUT).",
              "receiving the sample", RunGetSample, nullptr, ReceiveOptionShapes<kGetSample>},
      Command{"get-programs", "[--overwrite] FILE",
              "Receive every program into one .prg FILE.\n"
              "      An existing FILE is left alone unless --overwrite is given; then it is\n"
              "      replaced once every program has arrived.\n"
              "      --json: its report as one JSON document (s9link-cli(1), JSON OUTPUT).",
              "receiving the programs", RunGetPrograms, nullptr, ReceiveOptionShapes<kGetPrograms>},
      Command{"put", "[--12bit] [--left|--mix] [--rate HZ] [--no-rename] FILE...",
              "Send sound files (.wav, .aif, .aiff, .flac, .ogg ...) and .aki files as\n"
              "      samples, then the programs of the last .prg file.\n"
              "      --12bit: 12-bit words instead of 14; --left: the left channel of stereo\n"
              "      files; --mix: the average of all channels; --rate HZ: resample to HZ\n"
              "      (477 to 49999; half the rate takes half the memory, the pitch stays);\n"
              "      files above 49999 Hz go at 48000 or 44100 Hz anyway; --no-rename: new\n"
              "      samples keep their numbers as names. --json: the report of every file as\n"
              "      one JSON document (s9link-cli(1), JSON OUTPUT).",
              "sending the files", RunPut, nullptr, PutOptionShapes},
      Command{"settings", "[OPTION VALUE]...", settingsHelp,
              "reading or sending the overall settings", RunSettings, nullptr,
              SettingsOptionShapes},
      Command{
          "program", "list|export|import|delete|new|layout ...",
          "Programs as CSV files, on the sampler or in a .prg file given by --file:\n"
          "      list [--file F.prg] [--json]          the programs' numbers and names\n"
          "      export NAME OUT.csv [--file F.prg]    one program as CSV\n"
          "      import IN.csv [--file F.prg] [--overwrite]\n"
          "                                            build it as the editor does, then send it\n"
          "                                            (or add it to the file); a program of the\n"
          "                                            same name is replaced only with "
          "--overwrite\n"
          "      delete NAME --file F.prg              remove it from the file\n"
          "      new OUT.csv                           the editor's first layout for the samples\n"
          "                                            on the sampler\n"
          "      layout TOOL IN.csv OUT.csv [--rows LIST]\n"
          "                                            TOOL: drumify, drumify-black, "
          "drumify-white,\n"
          "                                            octify, midify or defaults, on the "
          "keygroups\n"
          "                                            of LIST (e.g. 1,3-5; all by default)\n"
          "      An existing OUT.csv is replaced only with --overwrite. Without --file,\n"
          "      list, export, import and new talk to the sampler.",
          "working with programs", RunProgram, ProgramNeedsSampler, ProgramOptionShapes},
      Command{"detect", "",
              "Find the sampler's baud rate: the catalog request goes out at each rate the\n"
              "      sampler can be set to (38400 first) until one brings a whole reply.\n"
              "      --json: the rate found as one JSON document (s9link-cli(1), JSON OUTPUT).",
              "looking for the sampler's rate", RunDetect, nullptr, JsonOnlyOptionShapes},
      Command{"backup", "[--overwrite] [--16bit] [--json] DIR",
              "Save every sample (.aki), all programs (.prg) and the overall settings into\n"
              "      the folder DIR with a manifest; a folder that is not empty is left alone\n"
              "      unless --overwrite is given. --16bit: also a 16-bit WAV file of each\n"
              "      sample beside its .aki file, for other programs (restore reads the .aki).\n"
              "      --json: what became of every item as one JSON document (s9link-cli(1)).",
              "backing up the sampler", RunBackup, nullptr, BackupOptionShapes},
      Command{"restore", "[--only samples|programs|settings]... [--with-baud] [--json] DIR",
              "Check the backup in DIR, then send its samples, programs and settings and\n"
              "      confirm every name in the catalog. The sampler keeps its baud rate\n"
              "      unless --with-baud is given. --json: what became of every item as one\n"
              "      JSON document (s9link-cli(1)).",
              "restoring a backup", RunRestore, nullptr, RestoreOptionShapes},
      Command{"sample-params", "NAME|FILE.aki [OPTION VALUE]...", sampleParamsHelp,
              "showing or changing the sample parameters", RunSampleParams,
              SampleParamsNeedsSampler, SampleParamsOptionShapes},
  };
  // Returned by reference to the static table, so the span and pointers handed out by Commands and
  // FindCommand stay valid after the call.
  return commands;
}

}  // namespace

std::span<const Command> Commands() {
  return CommandTable();
}

// The name must match in full and in case: "Put" or "get" finds nothing. A null result is the
// answer for an unknown word, so a caller with a name typed by the user has to test it.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : CommandTable()) {
    if (command.name == name) {
      return &command;
    }
  }
  return nullptr;
}

}  // namespace s9::cli
