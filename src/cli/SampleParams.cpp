// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SampleParams.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliFrontend.h"
#include "cli/CommandLine.h"
#include "cli/CommandSupport.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "core/codec/NameText.h"
#include "core/io/File.h"
#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/sampleedit/SampParmsEditor.h"

namespace s9::cli {

namespace {

// A text field of the editor that an option sets, as typed.
struct TextOption {
  std::string_view name;
  // A pointer to member, so that one table and one setter serve every text field; Request::ApplyTo
  // writes through it later.
  std::string SampParmsFields::*field;
};

// These values stay text while parsing. A bad --pitch is therefore no usage error:
// CheckSampParmsFields judges it once the sample has been read.
constexpr TextOption kTextOptions[] = {
    {"--name", &SampParmsFields::name},
    {"--pitch", &SampParmsFields::nominalPitch},
    {"--fine", &SampParmsFields::finePitch},
    {"--loudness", &SampParmsFields::loudness},
};

// A point, in words; the loop point is end - loop length, as the editor shows it.
struct PointOption {
  std::string_view name;
  int64_t SamplePositions::*point;
};

constexpr PointOption kPointOptions[] = {
    {"--start", &SamplePositions::start},
    {"--end", &SamplePositions::end},
    {"--loop", &SamplePositions::loop},
};

// What one command line asks for, held apart from the sample because parsing happens before
// anything is read. ApplyTo then lays it over the fields as read, so whatever was not asked for
// keeps its value.
struct Request {
  std::string target;  // a sample name, or a .aki file
  // Applied in list order: if a field is in the list twice, the later entry wins.
  std::vector<std::pair<std::string SampParmsFields::*, std::string>> texts;
  std::vector<std::pair<int64_t SamplePositions::*, int64_t>> points;
  std::optional<char> mode;
  // Unset leaves the direction as read; --normal stores false, which is a change like any other.
  std::optional<bool> reversed;
  bool json = false;  // --json: show the parameters as a JSON document

  // json does not count as a change; ParseRequest relies on this to refuse --json only beside real
  // changes.
  bool Changes() const {
    return !texts.empty() || !points.empty() || mode.has_value() || reversed.has_value();
  }
  void ApplyTo(SampParmsFields& fields) const {
    for (const auto& [field, value] : texts) {
      fields.*field = value;
    }
    for (const auto& [point, value] : points) {
      fields.positions.*point = value;
    }
    if (mode) {
      fields.loopingMode = *mode;
    }
    if (reversed) {
      fields.reversed = *reversed;
    }
  }
};

// Reads a whole decimal number, sign included: "-5" gives -5, while "+5" is refused because
// from_chars takes no plus sign. Empty text and values beyond int64_t give nothing. Whether the
// position fits the sample is not tested here.
std::optional<int64_t> WholeNumber(std::string_view text) {
  text = TrimWhiteSpace(text);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports success on "12k" and stops at the k, so only the comparison with the end of
  // the text refuses it.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Builds the options whose setters fill `request`. They hold a reference to it, so it must stay in
// place for as long as a setter may run. A setter returns an empty string when it accepts the
// value, otherwise the problem to show.
std::vector<Option> RequestOptions(Request& request) {
  std::vector<Option> options;
  for (const TextOption& text : kTextOptions) {
    options.push_back({.name = text.name,
                       .takesValue = true,
                       .set = [&request, field = text.field](const std::string& value) {
                         request.texts.emplace_back(field, TextToNameBytes(value));
                         return std::string();
                       }});
  }
  for (const PointOption& point : kPointOptions) {
    options.push_back({.name = point.name,
                       .takesValue = true,
                       .set = [&request, point](const std::string& value) -> std::string {
                         const std::optional<int64_t> words = WholeNumber(value);
                         if (!words) {
                           return std::string(point.name) + " takes a position in words, not \"" +
                                  value + "\"";
                         }
                         request.points.emplace_back(point.point, *words);
                         return {};
                       }});
  }
  options.push_back(
      {.name = "--mode", .takesValue = true, .set = [&request](const std::string& value) {
         const auto mode = std::find_if(std::begin(kLoopModes), std::end(kLoopModes),
                                        [&](const LoopMode& m) { return m.cliWord == value; });
         // The message takes its words from kLoopModes, the table searched above, so the two
         // cannot drift apart.
         if (mode == std::end(kLoopModes)) {
           return "--mode takes " + LoopModeWords(", ", " or ") + ", not \"" + value + "\"";
         }
         request.mode = mode->byte;
         return std::string();
       }});
  options.push_back(Flag("--reversed", request.reversed, true));
  options.push_back(Flag("--normal", request.reversed, false));
  options.push_back(Flag(kJsonOption, request.json));
  return options;
}

// Nothing when the words are not this command's; `problem` then says why.
std::optional<Request> ParseRequest(std::span<const std::string> args, std::string& problem) {
  Request request;
  std::vector<std::string> words;
  // The setters write into the local request during this call; the vector that holds them is a
  // temporary, gone before request is returned.
  problem = ParseOptions(args, RequestOptions(request), "sample-params", words);
  if (!problem.empty()) {
    return std::nullopt;
  }
  // A sample name with a space must reach the program as one argument: KICK 1 without quotes
  // counts as two words and is refused.
  if (words.size() != 1) {
    problem = "sample-params needs one sample name or .aki file";
    return std::nullopt;
  }
  // Tested after all options are parsed, so their order on the command line does not matter.
  if (request.json && request.Changes()) {
    problem = "sample-params --json shows the parameters: it takes no changes";
    return std::nullopt;
  }
  request.target = words.front();
  return request;
}

// The parameters as one JSON document; the word size only where the record
// holds it (a .aki file: the sampler's header does not carry it).
int PrintSampParmsJson(Frontend& frontend, const SampParms& rec, bool fromFile) {
  const LoopMode* mode = FindLoopMode(rec.loopingMode);
  JsonWriter json;
  json.BeginObject()
      .Key("name")
      .String(NameBytesToText(NameText(rec.name)))
      .Key("length")
      .Number(rec.length)
      .Key("start")
      .Number(rec.start)
      .Key("end")
      .Number(rec.end)
      .Key("loop_length")
      .Number(rec.loopLength)
      .Key("frequency")
      .Number(rec.frequency)
      .Key("pitch")
      .Number(rec.pitch)
      .Key("loudness_offset")
      .Number(rec.loudnessOffset)
      .Key("velocity_crossfade")
      .Bool((rec.flags & kFlagVelocityCrossfade) != 0)
      .Key("reversed")
      .Bool((rec.flags & kFlagReverse) != 0)
      .Key("looping_mode");
  // The key is already written, so a value must follow: a byte without a row in kLoopModes becomes
  // null.
  if (mode != nullptr) {
    json.String(mode->text);
  } else {
    json.Null();
  }
  json.Key("bits_per_word");
  if (fromFile) {
    json.Number(rec.bitsPerWord);
  } else {
    json.Null();
  }
  json.EndObject();
  return PrintJson(frontend, json);
}

// Reads the record, then optionally changes and saves it, then prints it from the editor. No
// BusyGuard is taken, as this path has to work without a sampler.
int RunOnFile(Machine& machine, const Request& request) {
  Frontend& frontend = machine.frontend();
  SampParmsEditor editor(machine, frontend);
  const std::filesystem::path path(request.target);
  const int read = editor.ReadAkiFile(path);
  if (read != kAkiRead) {
    frontend.ShowMessage(CodeText("Problem loading file ", read) + ": \"" + path.string() +
                         "\": " + AkiReadProblemText(read) + ".");
    return kExitFailed;
  }
  // The save steps below take no path argument, so the editor must know the file before
  // PrepareSaveToFile runs.
  editor.akiPath = path;
  if (request.Changes()) {
    SampParmsFields fields = SampParmsToFields(editor.rec);
    request.ApplyTo(fields);
    // The fields are checked once the file has shown it can take them.
    int saved = editor.PrepareSaveToFile(/*confirm=*/false);
    if (saved == kAkiSaved) {
      // `fields` is a local copy that goes nowhere else, so this call is also the step that has to
      // carry the accepted changes into editor.rec, which is then saved and printed.
      if (const auto error = CheckSampParmsFields(fields, editor.rec)) {
        // A prepared save ends either in CommitSaveToFile or here; a refused field must not leave
        // it pending.
        editor.DropPreparedSave();
        frontend.ShowMessage(error->message);
        return kExitFailed;
      }
      // Reuses `saved`, so that the test below reports a failed preparation and a failed commit
      // alike.
      saved = editor.CommitSaveToFile();
    }
    if (saved != kAkiSaved) {
      frontend.ShowMessage("Unable to save file: \"" + path.string() +
                           CodeText("\" SaveSampParmsToFile(), ", saved) + ": " +
                           AkiSaveProblemText(saved) + ".");
      return kExitFailed;
    }
    frontend.LogLine("sample parameters saved in \"" + path.string() + "\"");
  }
  if (request.json) {
    return PrintSampParmsJson(frontend, editor.rec, /*fromFile=*/true);
  }
  // Named so that it lives until the return and covers PrintSampParms; an unnamed temporary would
  // end at the semicolon.
  const CliFrontend::ResultScope result(frontend);
  PrintSampParms(editor.rec, /*extended=*/true, frontend);
  return kExitOk;
}

// Finds the sample by name, loads it, and with changes checks, sends and loads it again, so that
// what is printed comes from the sampler and not from the request.
int RunOnMachine(Machine& machine, const Request& request) {
  Frontend& frontend = machine.frontend();
  // Held until the function returns, so that the list, the load, the send and the reading back all
  // run under one guard.
  const BusyGuard busy(machine);
  if (!busy) {
    return kExitFailed;
  }
  SampParmsEditor editor(machine, frontend);
  if (editor.RefreshSampleList() != 0) {
    CliFrontend::SetFailureReason(frontend, editor.failure);
    return kExitFailed;
  }
  // Dereferenced only after RefreshSampleList has succeeded.
  const std::vector<NamedIndex>& samples = *editor.sampleList;
  // The wanted name is converted once, in the capture, and compared as name bytes. With equal
  // names in the list, the first one is taken.
  const auto found = std::find_if(samples.begin(), samples.end(),
                                  [&, wanted = TextToNameBytes(request.target)](
                                      const NamedIndex& s) { return s.name == wanted; });
  if (found == samples.end()) {
    frontend.ShowMessage("There is no sample named \"" + request.target +
                         "\" in the sampler (names are compared exactly; "
                         "'s9link-cli catalog' lists them).");
    return kExitFailed;
  }
  // The index stored with the entry, not its place in the list; LoadFromMachine and
  // SendParmsToMachine both take this one.
  int index = found->index;
  if (editor.LoadFromMachine(index) != 0) {
    CliFrontend::SetFailureReason(frontend, editor.failure);
    return kExitFailed;
  }
  if (request.Changes()) {
    SampParmsFields fields = SampParmsToFields(editor.rec);
    request.ApplyTo(fields);
    // A refused field sends nothing.
    if (const auto error = CheckSampParmsFields(fields, editor.rec)) {
      frontend.ShowMessage(error->message);
      return kExitFailed;
    }
    // A result of 0 or more is a place in editor.sampleList, not a sample index, which is why the
    // index is looked up again before reading back. The list is taken from the editor anew for
    // that, not through `found`.
    const int position = editor.SendParmsToMachine(index);
    if (position < 0) {
      // Codes -1 and -6 end the command with status 1 but without a message from here.
      if (position != -1 && position != -6) {
        frontend.ShowMessage(CodeText("Error in SendParmsToMachine(), ", position));
      }
      return kExitFailed;
    }
    frontend.LogLine("sample parameters sent.");
    // What the sampler now holds, read back.
    index = (*editor.sampleList)[static_cast<std::size_t>(position)].index;
    // The parameters have been sent by now, so a failure here means that the reading back failed,
    // not that the sample is unchanged.
    if (editor.LoadFromMachine(index) != 0) {
      CliFrontend::SetFailureReason(frontend, editor.failure);
      return kExitFailed;
    }
  }
  // ParseRequest refuses --json together with changes, so this always shows a sample that was only
  // loaded.
  if (request.json) {
    return PrintSampParmsJson(frontend, editor.rec, /*fromFile=*/false);
  }
  const CliFrontend::ResultScope result(frontend);
  PrintSampParms(editor.rec, /*extended=*/true, frontend);
  return kExitOk;
}

}  // namespace

// Joins the words in table order. With three rows, `between` goes before the second and `last`
// before the third, where i + 1 is 3; with two rows only `last` is used.
std::string LoopModeWords(std::string_view between, std::string_view last) {
  std::string words;
  for (std::size_t i = 0; i < std::size(kLoopModes); ++i) {
    if (i > 0) {
      words += i + 1 == std::size(kLoopModes) ? last : between;
    }
    words += kLoopModes[i].cliWord;
  }
  return words;
}

std::vector<Option> SampleParamsOptionShapes() {
  // The setters refer to this local, which ends with the function, so the returned shapes are for
  // describing the options, not for setting values.
  Request unused;
  return OptionShapes(RequestOptions(unused));
}

// Runs the full parse and drops the problem text; RunSampleParams parses the same words again and
// reports it.
bool SampleParamsNeedsSampler(std::span<const std::string> args) {
  std::string problem;
  const std::optional<Request> request = ParseRequest(args, problem);
  // Bad usage is told without a sampler.
  return request && LowerExtension(request->target) != ".aki";
}

int RunSampleParams(Machine& machine, std::span<const std::string> args) {
  std::string problem;
  const std::optional<Request> request = ParseRequest(args, problem);
  if (!request) {
    UsageError(*FindCommand("sample-params"), problem);
    return kExitUsage;
  }
  // The same test as in SampleParamsNeedsSampler, and the two must agree, or a sample name could
  // arrive here without a sampler. A target with this extension is always taken as a file, never
  // as a sample name.
  if (LowerExtension(request->target) == ".aki") {
    return RunOnFile(machine, *request);
  }
  return RunOnMachine(machine, *request);
}

}  // namespace s9::cli
