// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgramCommand.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "core/codec/NameText.h"
#include "core/io/File.h"
#include "core/io/FileLimits.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/program/KeygroupTools.h"
#include "core/program/ProgramCommands.h"
#include "core/program/ProgramCsv.h"

namespace s9::cli {

namespace {

// The words after "program": the subcommand, its words, and the options.
struct ProgramArgs {
  // The first argument goes here and the later ones into `words`: "export BASS a.csv" gives
  // "export" with {"BASS", "a.csv"}. Empty when no subcommand was given.
  std::string subcommand;
  std::vector<std::string> words;
  // For list, export and import this also picks the place: set, they work on that .prg file;
  // unset, on the sampler.
  std::optional<std::string> file;
  std::optional<std::string> rows;
  bool overwrite = false;
  bool json = false;  // list --json
};

const Command& ThisCommand() {
  // The result is dereferenced untested, so the command table must keep a row with exactly this
  // name.
  return *FindCommand("program");
}

// A value option that sets `target` and takes no empty value: `needs` says
// what it needs, when the value is missing too.
Option NonEmptyValue(std::string_view name, std::optional<std::string>& target,
                     const std::string& needs) {
  // The option holds a reference to `target`, which must outlive it, but its own copy of `needs`,
  // which callers pass as a temporary. The same text serves both refusals: "--file" as the last
  // word ends in `missing`, and "--file=" reaches `set` with an empty value.
  return {.name = name,
          .takesValue = true,
          .set =
              [&target, needs](const std::string& value) {
                target = value;
                return value.empty() ? needs : std::string();
              },
          .missing = needs};
}

std::vector<Option> ProgramOptions(ProgramArgs& parsed) {
  // The setters write straight into `parsed`, so it has to live as long as this table is used for
  // parsing. An option given twice simply sets its field again, and the last value stands.
  return {
      Flag("--overwrite", parsed.overwrite),
      NonEmptyValue("--file", parsed.file, "--file needs a .prg file"),
      NonEmptyValue("--rows", parsed.rows, "--rows needs keygroup numbers, e.g. --rows 1,3-5"),
      Flag(kJsonOption, parsed.json),
  };
}

// Nothing when the words are not those of the command; `problem` then says why.
std::optional<ProgramArgs> ParseArgs(std::span<const std::string> args, std::string& problem) {
  // The option setters and the lambda below fill this while the words are read. After a problem it
  // may be half filled, which is why it is dropped and not returned.
  ProgramArgs parsed;
  // The first argument is the subcommand.
  problem =
      ParseOptions(args, ProgramOptions(parsed), "program", [&parsed](const std::string& word) {
        if (parsed.subcommand.empty()) {
          parsed.subcommand = word;
        } else {
          parsed.words.push_back(word);
        }
        return std::string();
      });
  if (!problem.empty()) {
    return std::nullopt;
  }
  return parsed;
}

// An option given to a subcommand that has no use for it; empty when none is.
std::string MisplacedOption(const ProgramArgs& args) {
  // ParseArgs accepts the options of all subcommands from one table; this is where those that do
  // not fit the chosen one are refused. It tests --rows, --file and --json, in that order, and the
  // first misfit is the one told. What a subcommand must have, such as --file for delete, is left
  // to its own function.
  const std::string& sub = args.subcommand;
  if (args.rows && sub != "layout") {
    return "--rows is for program layout";
  }
  if (args.file && (sub == "new" || sub == "layout")) {
    return "--file is not for program " + sub;
  }
  if (args.json && sub != "list") {
    return "--json is for program list";
  }
  return {};
}

// "1,3-5": keygroup numbers from 1; nothing when the text is not such a list.
std::optional<std::set<int>> ParseRows(std::string_view text) {
  // A set, so overlapping items count once: "2,1-3" gives 1, 2 and 3.
  std::set<int> rows;
  // An item counts only when from_chars reads it to its very end and the result is at least 1. So
  // "", "0", "3x" and a number too large for int are refused.
  const auto number = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 1) {
      return std::nullopt;
    }
    return value;
  };
  // One item a pass. For "1,3-5" the first item "1" has no dash, so first and last are both 1; the
  // next gives 3 and 5. A trailing comma leaves an empty last item, which is refused, and so are
  // "-3", whose part before the dash is empty, and "5-3", which runs backwards.
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    const std::optional<int> first = number(item.substr(0, dash));
    const std::optional<int> last =
        dash == std::string_view::npos ? first : number(item.substr(dash + 1));
    if (!first || !last || *last < *first) {
      return std::nullopt;
    }
    for (int row = *first; row <= *last && row <= kGridMaxRows + 1; ++row) {
      rows.insert(row);
    }
    if (comma == std::string_view::npos) {
      return rows;
    }
    text.remove_prefix(comma + 1);
  }
}

// A program's name (the sampler's bytes) in quotes, as text.
std::string Quoted(std::string_view text) {
  return "\"" + NameBytesToText(text) + "\"";
}

// A path in quotes: it is text already.
std::string QuotedPath(std::string_view path) {
  return "\"" + std::string(path) + "\"";
}

// Writes the text beside the file first and renames it into place, so a
// failure leaves no half file and never costs the user an old one.
bool WriteTextFile(Frontend& fe, const std::filesystem::path& path, std::string_view text,
                   bool overwrite) {
  // Export, New and Layout look for an existing output before they start their work. The mode
  // passed here still refuses a file that has appeared since then, unless --overwrite was given.
  const std::string error =
      WriteFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                          overwrite ? ExistingFile::kReplace : ExistingFile::kRefuse);
  if (!error.empty()) {
    fe.ShowMessage(error);
    return false;
  }
  return true;
}

// Reads a program CSV into the model; false after a message naming the
// line that is not in the program's shape.
bool ReadCsv(ProgramEditorModel& model, const std::filesystem::path& path) {
  Frontend& fe = model.frontend();
  std::vector<uint8_t> bytes;
  // The size limit is handed to the read itself, so a huge file given by mistake is not taken into
  // memory whole. That case gets its own message; other failures show the system's text.
  if (const std::error_code ec = ReadRegularFile(path, kMaxProgramCsvBytes, bytes)) {
    if (ec == MakeError(FileErrc::kTooLarge)) {
      fe.ShowMessage(path.string() + " is no program CSV: it is far too large.");
    } else {
      fe.ShowMessage("Cannot read " + QuotedPath(path.string()) + ": " + ec.message() + ".");
    }
    return false;
  }
  const std::string text(bytes.begin(), bytes.end());
  // An empty text means success. The callers stop on false and do not go on with whatever the
  // model holds by then.
  if (const std::string error = ProgramFromCsv(text, model); !error.empty()) {
    fe.ShowMessage(path.string() + ": " + error + ". Nothing was sent or written.");
    return false;
  }
  return true;
}

// Builds the program as the editor does before it sends or saves: every bad
// cell replaced by its column's default and reported, a bad name refused.
bool BuildChecked(ProgramEditorModel& model) {
  Frontend& fe = model.frontend();
  // Both copies are taken before the build, because the build replaces bad cells in the model
  // itself. ReplacedCells below compares them with the changed model to tell what was replaced.
  const HeaderControls header = model.header;
  const KeygroupGrid grid = model.grid;
  // The message built here is not used further; what counts is its length and what the build does
  // to the model.
  std::array<uint8_t, kMaxProgramMessageLength> scratch{};
  const int length = model.ProgramFromGuiToTempArray(0, scratch);
  if (length < static_cast<int>(kMinProgramMessageLength)) {
    if (length != -1) {
      // Refused before any cell was read, and so without a message.
      CliFrontend::SetFailureReason(fe, "a program has 1 to " + std::to_string(kGridMaxRows) +
                                            " keygroups. Nothing was sent or written.");
    }
    // A refusal may leave a note of the cell that caused it. Rows count from 0 in the grid and
    // from 1 for the user, so row 0 is shown as keygroup 1.
    if (const auto spot = model.TakeAttention(); spot && spot->kind == EditorSpot::Kind::kCell) {
      fe.ShowMessage("(keygroup " + std::to_string(spot->row + 1) + ", \"" +
                     GridColumnTitle(spot->column) +
                     "\": " + Quoted(model.grid.Cell(spot->row, spot->column)) + ")");
    }
    return false;
  }
  // Replacements are told once the build has succeeded; after a refusal the user sees the reason
  // alone.
  for (const std::string& line : ReplacedCells(header, grid, model)) {
    fe.ShowMessage(line);
  }
  return true;
}

// The sampler's program of that name: exactly, else ignoring case.
const NamedIndex* FindOnMachine(const ProgramEditorModel& model, std::string_view name) {
  // The exact pass runs over the whole list before case is ignored. With "BASS" listed ahead of
  // "Bass", asking for "Bass" still finds the second. The pointer returned points into the model's
  // own list, so it must not be used after that list has changed.
  for (const bool exact : {true, false}) {
    for (const NamedIndex& program : *model.ProgramData) {
      const std::string listed = TrimTrailingBlanks(program.name);
      if (exact ? listed == name : SameProgramName(listed, name)) {
        return &program;
      }
    }
  }
  return nullptr;
}

// Opens a .prg file for a subcommand; false after a message.
bool OpenPrg(PrgFileChoice& file, const std::string& path, PrgFileChoice::Purpose purpose,
             Frontend& fe) {
  // Any code but 0 is a failure. Only -2 is put into words here; for the others Open has `fe` to
  // report through.
  const int code = file.Open(path, purpose, fe);
  if (code == -2) {
    std::error_code ec;
    // The overload with an error code does not throw, so a path whose status cannot be read still
    // ends in one of the messages below.
    const auto status = std::filesystem::status(path, ec);
    fe.ShowMessage("Cannot read " + QuotedPath(path) + ": " +
                   (!std::filesystem::exists(status) ? "no such file."
                    : !std::filesystem::is_regular_file(status)
                        ? MakeError(FileErrc::kNotRegularFile).message() + "."
                        : "it cannot be opened."));
  }
  return code == 0;
}

// The programs' numbers and names, a line each, or with --json as
// {"programs":[{"number":0,"name":"..."},...]}.
int PrintList(Frontend& fe, const std::vector<NamedIndex>& programs, bool json) {
  if (!json) {
    const CliFrontend::ResultScope result(fe);
    for (const NamedIndex& program : programs) {
      // Program 0 named BASS becomes 0:"BASS". Blanks at the end of a name from a .prg file are
      // kept in this form.
      fe.LogLine(std::to_string(program.index) + ":" + Quoted(program.name));
    }
    return kExitOk;
  }
  JsonWriter document;
  // The object and the array opened here are closed in reverse order after the loop. With no
  // programs the document is still complete: {"programs":[]}.
  document.BeginObject().Key("programs").BeginArray();
  for (const NamedIndex& program : programs) {
    // A .prg file keeps a name's blanks; the sampler's list has them cut.
    // The document gives both alike.
    AddNumberedName(document, program.index, TrimTrailingBlanks(program.name));
  }
  document.EndArray().EndObject();
  return PrintJson(fe, document);
}

// Both sources end as the same list of numbers and names for PrintList. With --file the machine
// gives only its frontend: no guard is taken and no catalog is read.
int List(Machine& machine, const ProgramArgs& args) {
  Frontend& fe = machine.frontend();
  if (args.file) {
    RandomAccessFile file;
    if (!file.Open(*args.file, RandomAccessFile::Mode::kRead)) {
      fe.ShowMessage("Cannot read " + QuotedPath(*args.file) + ": " + file.Error().message() + ".");
      return kExitFailed;
    }
    std::vector<PrgEntryName> names;
    if (const int code = ReadNamesInPrgFile(&file, names); code != 0) {
      fe.ShowMessage(CodeText(
          "Unable to read file:\r\r\n" + QuotedPath(*args.file) + " ReadNamesInPrgFile() ", code));
      return kExitFailed;
    }
    // Numbered as they would be sent: in file order from 0.
    std::vector<NamedIndex> programs;
    for (std::size_t i = 0; i < names.size(); ++i) {
      programs.push_back({names[i].name, static_cast<int>(i)});
    }
    return PrintList(fe, programs, args.json);
  }
  // Held until the function returns, so it covers the catalog read. Without it nothing is asked of
  // the machine and the command fails.
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  ProgramEditorModel model(fe);
  if (model.GetCatalogLists(machine) != 0) {
    return kExitFailed;
  }
  std::vector<NamedIndex> programs;
  for (const NamedIndex& program : *model.ProgramData) {
    programs.push_back({TrimTrailingBlanks(program.name), program.index});
  }
  return PrintList(fe, programs, args.json);
}

// The checks go from cheap to costly: the number of words, then the output file, and only then the
// program is loaded. An output that may not be replaced is thus refused before anything is
// transferred.
int Export(Machine& machine, const ProgramArgs& args) {
  if (args.words.size() != 2) {
    return UsageError(ThisCommand(), "program export needs a program name and a .csv file");
  }
  Frontend& fe = machine.frontend();
  // Names in .prg files and in the sampler's list are in the sampler's bytes, so the typed name is
  // converted before it is compared; Quoted turns it back for messages.
  const std::string name = TextToNameBytes(args.words[0]);
  const std::filesystem::path out(args.words[1]);
  if (RefuseExistingFile(fe, out, args.overwrite)) {
    return kExitFailed;
  }
  ProgramEditorModel model(fe);
  if (args.file) {
    PrgFileChoice file;
    if (!OpenPrg(file, *args.file, PrgFileChoice::Purpose::kLoad, fe)) {
      return kExitFailed;
    }
    // A position in the file, or negative when the name is not there. The test must come before
    // the cast to unsigned below, which would turn a negative value into a huge offset.
    const int64_t offset = file.Find(name);
    if (offset < 0) {
      fe.ShowMessage("There is no program named " + Quoted(name) + " in " + *args.file +
                     " ('s9link-cli program list --file " + *args.file + "' lists them).");
      return kExitFailed;
    }
    if (file.Load(model, static_cast<uint64_t>(offset)) != 0) {
      return kExitFailed;
    }
  } else {
    // Declared inside this branch, so the machine is free again before the CSV is written.
    const BusyGuard busy(machine);
    if (!busy) {
      return kExitFailed;
    }
    if (model.GetCatalogLists(machine) != 0) {
      return kExitFailed;
    }
    // This points into the list GetCatalogLists has just filled, so the catalog must be read
    // first. Only the number is passed on to the load.
    const NamedIndex* program = FindOnMachine(model, name);
    if (program == nullptr) {
      fe.ShowMessage("There is no program named " + Quoted(name) +
                     " in the sampler ('s9link-cli program list' lists them).");
      return kExitFailed;
    }
    if (LoadProgramFromMachine(model, machine, program->index) != 0) {
      return kExitFailed;
    }
  }
  if (!WriteTextFile(fe, out, ProgramToCsv(model), args.overwrite)) {
    return kExitFailed;
  }
  // The name is the loaded program's and not the typed one, as the two can differ in case when the
  // sampler was searched.
  fe.LogLine("program " + Quoted(model.header.name) + " written to " + out.string());
  return kExitOk;
}

int Import(Machine& machine, const ProgramArgs& args) {
  if (args.words.size() != 1) {
    return UsageError(ThisCommand(), "program import needs one .csv file");
  }
  Frontend& fe = machine.frontend();
  ProgramEditorModel model(fe);
  // The order matters: the CSV fills the model, then its name is checked, then the build puts
  // defaults in place of bad cells. All three must pass before the .prg file or the machine is
  // touched, and what goes out is the model as the build left it.
  if (!ReadCsv(model, args.words[0]) || !model.CheckProgramName() || !BuildChecked(model)) {
    return kExitFailed;
  }
  const std::string name = model.header.name;
  const ExistingProgram existing =
      args.overwrite ? ExistingProgram::kReplace : ExistingProgram::kRefuse;
  if (args.file) {
    const int code = SaveProgramIntoPrgFile(model, *args.file, existing);
    if (code == kProgramNameTaken) {
      fe.ShowMessage("Program " + Quoted(name) + " exists in " + *args.file +
                     " already; give --overwrite to replace it. The file was not changed.");
    }
    // Here a negative code is a failure, whereas the send to the machine below succeeds with 0
    // alone.
    if (code < 0) {
      return kExitFailed;
    }
    fe.LogLine("program " + Quoted(name) + " saved into " + *args.file);
    return kExitOk;
  }
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  const int code = SendProgramToMachine(model, machine, existing);
  if (code == kProgramNameTaken) {
    fe.ShowMessage("Program " + Quoted(name) +
                   " exists on the machine already; give --overwrite to replace it. Nothing "
                   "was sent.");
  }
  if (code != 0) {
    return kExitFailed;
  }
  // The number is looked up by name in the model's list after the send. When the name is not found
  // there, the line shows -1 and the command still succeeds.
  const NamedIndex* sent = FindOnMachine(model, name);
  fe.LogLine("program " + Quoted(name) + " sent as program " +
             std::to_string(sent != nullptr ? sent->index : -1));
  return kExitOk;
}

// Works on a .prg file alone, so it takes no guard and reads no catalog; that is why --file is
// required here and not optional as for export and import.
int Delete(Machine& machine, const ProgramArgs& args) {
  if (args.words.size() != 1 || !args.file) {
    return UsageError(ThisCommand(), "program delete needs a program name and --file F.prg");
  }
  Frontend& fe = machine.frontend();
  const std::string name = TextToNameBytes(args.words[0]);
  PrgFileChoice file;
  if (!OpenPrg(file, *args.file, PrgFileChoice::Purpose::kDelete, fe)) {
    return kExitFailed;
  }
  // Find and Delete go through the same open file, so the offset found is the one deleted. A name
  // that is not there ends the command before the file is changed.
  const int64_t offset = file.Find(name);
  if (offset < 0) {
    fe.ShowMessage("There is no program named " + Quoted(name) + " in " + *args.file +
                   ": nothing was deleted.");
    return kExitFailed;
  }
  if (file.Delete(static_cast<uint64_t>(offset)) != 0) {
    return kExitFailed;
  }
  fe.LogLine("program " + Quoted(name) + " deleted from " + *args.file);
  return kExitOk;
}

// Lays out a starting program from the sampler's lists and writes it as CSV for the user to edit
// and import. It has no file to draw on instead, so the sampler is always needed, as
// ProgramNeedsSampler says too.
int New(Machine& machine, const ProgramArgs& args) {
  if (args.words.size() != 1) {
    return UsageError(ThisCommand(), "program new needs one .csv file");
  }
  Frontend& fe = machine.frontend();
  const std::filesystem::path out(args.words[0]);
  if (RefuseExistingFile(fe, out, args.overwrite)) {
    return kExitFailed;
  }
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  ProgramEditorModel model(fe);
  if (model.GetCatalogLists(machine) != 0) {
    return kExitFailed;
  }
  // These two steps come after the catalog read, so that they work on a model that holds the
  // sampler's lists.
  model.RefreshProgramsInComboBox();
  model.LayOutFirstKeygroups();
  if (!WriteTextFile(fe, out, ProgramToCsv(model), args.overwrite)) {
    return kExitFailed;
  }
  fe.LogLine("program " + Quoted(model.header.name) + " with " +
             std::to_string(model.grid.RowCount()) + " keygroups written to " + out.string());
  return kExitOk;
}

// Ties the word typed after "program layout" to what it runs. A tool changes the model in place,
// on the rows selected beforehand, and tells by `refused` whether it declined.
struct LayoutTool {
  std::string_view name;
  ToolResult (*run)(ProgramEditorModel& model);
};

// The lambdas capture nothing, which is what lets them be stored as plain function pointers. A new
// row also needs its name in the message for an unknown tool in Layout, which is written out by
// hand.
constexpr LayoutTool kLayoutTools[] = {
    {"drumify", [](ProgramEditorModel& m) { return Drumify(m, DrumifyKeys::kEvery); }},
    {"drumify-black", [](ProgramEditorModel& m) { return Drumify(m, DrumifyKeys::kBlack); }},
    {"drumify-white", [](ProgramEditorModel& m) { return Drumify(m, DrumifyKeys::kWhite); }},
    {"octify", [](ProgramEditorModel& m) { return OctifyKeygroups(m); }},
    {"midify", [](ProgramEditorModel& m) { return MidifyKeygroups(m); }},
    {"defaults", [](ProgramEditorModel& m) { return SelectedKeygroupsSetDefaults(m, 0); }},
};

// Reads a CSV, runs one tool over the chosen keygroups and writes the result as a new CSV, with no
// sampler involved. The tool's name and the row list are checked first, so a typing error is told
// before any file is opened.
int Layout(Machine& machine, const ProgramArgs& args) {
  if (args.words.size() != 3) {
    return UsageError(ThisCommand(), "program layout needs a tool, an input and an output .csv");
  }
  const auto tool = std::find_if(std::begin(kLayoutTools), std::end(kLayoutTools),
                                 [&](const LayoutTool& t) { return t.name == args.words[0]; });
  if (tool == std::end(kLayoutTools)) {
    return UsageError(ThisCommand(),
                      "no layout tool \"" + args.words[0] +
                          "\"; the tools are drumify, drumify-black, drumify-white, octify, "
                          "midify and defaults");
  }
  // Unset means every keygroup. A list that cannot be read must not be taken for that, so it ends
  // in a usage error.
  std::optional<std::set<int>> rows;
  if (args.rows) {
    rows = ParseRows(*args.rows);
    if (!rows) {
      return UsageError(
          ThisCommand(),
          "--rows takes keygroup numbers from 1 such as 1,3-5, not \"" + *args.rows + "\"");
    }
  }
  Frontend& fe = machine.frontend();
  const std::filesystem::path out(args.words[2]);
  if (RefuseExistingFile(fe, out, args.overwrite)) {
    return kExitFailed;
  }
  ProgramEditorModel model(fe);
  // The whole input is in memory once this returns. With --overwrite the output may therefore be
  // the same file as the input.
  if (!ReadCsv(model, args.words[1])) {
    return kExitFailed;
  }
  const int count = model.grid.RowCount();
  for (int row = 0; row < count; ++row) {
    // The grid counts rows from 0, the user from 1: "--rows 1,3-5" on six keygroups selects rows
    // 0, 2, 3 and 4.
    model.grid.SetSelected(row, !rows || rows->contains(row + 1));
  }
  if (rows && *rows->rbegin() > count) {
    fe.ShowMessage("There is no keygroup " + std::to_string(*rows->rbegin()) + " in " +
                   args.words[1] + ": it has " + std::to_string(count) + ".");
    return kExitFailed;
  }
  // A refusal leaves before the write, so an output file from an earlier run stays as it was.
  if (tool->run(model).refused) {
    fe.ShowMessage("Nothing was written.");
    return kExitFailed;
  }
  if (!WriteTextFile(fe, out, ProgramToCsv(model), args.overwrite)) {
    return kExitFailed;
  }
  fe.LogLine(std::string(tool->name) + ": " + std::to_string(model.grid.SelectedCount()) +
             " keygroups laid out into " + out.string());
  return kExitOk;
}

}  // namespace

// The table needs some target for its setters, so a throwaway one is given. OptionShapes leaves
// the setters out, so nothing returned refers to this local.
std::vector<Option> ProgramOptionShapes() {
  ProgramArgs unused;
  return OptionShapes(ProgramOptions(unused));
}

// Parses the words just as RunProgram does later, without running anything, to tell beforehand
// whether a sampler must be there.
bool ProgramNeedsSampler(std::span<const std::string> args) {
  std::string problem;
  const std::optional<ProgramArgs> parsed = ParseArgs(args, problem);
  if (!parsed || !MisplacedOption(*parsed).empty()) {
    return false;  // bad usage is told without a sampler
  }
  const std::string& sub = parsed->subcommand;
  // "list" alone needs the sampler, "list --file F.prg" does not. Delete and layout work on files
  // and are not named here. This line has to follow the functions above: a subcommand that starts
  // to use the machine must be added.
  return sub == "new" || ((sub == "list" || sub == "export" || sub == "import") && !parsed->file);
}

// Takes the words through three stages: ParseArgs sorts them, MisplacedOption refuses options that
// do not fit, and the subcommand's function does the work. The number of words is checked by that
// function, or here in the case of list.
int RunProgram(Machine& machine, std::span<const std::string> words) {
  std::string problem;
  const std::optional<ProgramArgs> args = ParseArgs(words, problem);
  if (!args) {
    return UsageError(ThisCommand(), problem);
  }
  if (const std::string problem = MisplacedOption(*args); !problem.empty()) {
    return UsageError(ThisCommand(), problem);
  }
  const std::string& sub = args->subcommand;
  if (sub == "list") {
    if (!args->words.empty() || args->overwrite) {
      return UsageError(ThisCommand(), "program list takes only --file F.prg");
    }
    return List(machine, *args);
  }
  if (sub == "export") {
    return Export(machine, *args);
  }
  if (sub == "import") {
    return Import(machine, *args);
  }
  if (sub == "delete") {
    return Delete(machine, *args);
  }
  if (sub == "new") {
    return New(machine, *args);
  }
  if (sub == "layout") {
    return Layout(machine, *args);
  }
  // Reached when no name matched. An empty subcommand gets the list of choices, an unknown one is
  // quoted back.
  return UsageError(ThisCommand(), sub.empty()
                                       ? "program needs list, export, import, delete, new or layout"
                                       : "no program subcommand \"" + sub + "\"");
}

}  // namespace s9::cli
