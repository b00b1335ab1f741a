// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the sample parameter editor, without any window: the editor's
// state (the working record, its own copy of the header message, the sample
// list, the sample loaded and where it came from), the coupling of the start,
// end and loop points, the time labels, the checks of every field in the
// order the user meets them, and the three ways a record leaves the editor:
// sent to the sampler as a new header, written into the .aki file it came
// from, or shown.
//
// The window (gui/sample/) moves values between its controls and these
// fields; `s9link-cli sample-params` fills the same fields from its options,
// so both apply the same checks with the same messages.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/Machine.h"
#include "core/sample/SampParms.h"
#include "core/sample/SamplePoints.h"

namespace s9 {

class Frontend;
class RandomAccessFile;

// Where the working record came from.
enum class SampParmsMode { kNothing = 0, kAkiFile = 1, kMachine = 2 };

// What the editor's controls hold. Texts are as typed (8-bit characters);
// `loopingMode` is the byte of a row of kLoopModes, or 0 when the record's mode
// is none of them.
struct SampParmsFields {
  std::string name;
  std::string nominalPitch;
  std::string finePitch;
  std::string loudness;
  SamplePositions positions;
  char loopingMode = kLoopOneShot;
  bool reversed = false;

  bool operator==(const SampParmsFields&) const = default;
};

// The record as the controls show it: the key name and the fine part of the
// pitch (0..15), the loudness, and the loop point at least the start point.
SampParmsFields SampParmsToFields(const SampParms& rec);

// The control a failed check puts the focus on.
enum class SampParmsField { kName, kNominalPitch, kFinePitch, kLoudness, kEnd, kStart, kLoop };

struct SampParmsFieldError {
  SampParmsField field;
  std::string message;
};

// Checks the fields in the editor's order (name, nominal pitch, fine pitch,
// loudness, end, start, loop) and stops at the first bad one. The name is
// trimmed of trailing blanks in `fields` (the window shows it so). On success
// writes every field into `rec` (the velocity crossfade bit and every field
// the editor does not show stay as they were); on failure `rec` is unchanged.
//
// `rec` is the record as the sampler (or the file) gave it, and its loop
// length goes back unchanged unless the user changed it: the sampler holds
// one-shot samples with a loop of 0 words, or with a loop longer than the
// sample, and a new name alone must not be refused for that, nor change it.
// The loop is checked (5 words at least, from the start point on) when the
// user moved the loop or end point so that the loop length changed, or chose
// a replay mode that plays the loop ("Looping", "Alternating") in place of the
// record's own.
std::optional<SampParmsFieldError> CheckSampParmsFields(SampParmsFields& fields, SampParms& rec);

// What SampParmsEditor::ReadAkiFile returns. The numbers are those its
// messages show ("Problem loading file (code=...").
enum AkiReadResult : int {
  kAkiRead = 0,
  kAkiCannotOpen = -2,
  kAkiNoMagic = -3,    // shorter than the magic
  kAkiNotAki = -4,     // another magic
  kAkiRecordCut = -5,  // the magic, but the record is cut short
  kAkiReadException = -100,
};
// Why a .aki file could not be read, as the command line says it after the
// code: "it cannot be opened", ...
std::string AkiReadProblemText(int code);

// What PrepareSaveToFile and CommitSaveToFile return; the numbers are those
// their messages show ("SaveSampParmsToFile(), (code=...").
enum AkiSaveResult : int {
  kAkiSaved = 0,
  kAkiSaveDeclined = -1,     // the user said No
  kAkiSaveGone = -2,         // the file is no longer there
  kAkiSaveCannotOpen = -3,   // it cannot be opened for writing
  kAkiSaveNoMagic = -4,      // shorter than the magic
  kAkiSaveNotAki = -5,       // another magic
  kAkiSaveNotWhole = -6,     // the record was not written whole
  kAkiSaveNotPrepared = -7,  // commit without a file prepared
  kAkiSaveException = -100,
};
// Why a .aki file could not be rewritten, as the command line says it after
// the code: "it is no longer there", ...
std::string AkiSaveProblemText(int code);

// The editor's state and operations. Messages that need the user go to
// `messages` (the editor window's boxes, the CLI's stderr); log lines to the
// Machine's front-end. Every operation returns 0 (or a position) on success and
// a small negative code on failure; -1 means the user has been told already.
class SampParmsEditor {
 public:
  SampParmsEditor(Machine& machine, Frontend& messages);
  ~SampParmsEditor();
  SampParmsEditor(const SampParmsEditor&) = delete;
  SampParmsEditor& operator=(const SampParmsEditor&) = delete;

  // --- State -------------------------------------------------------------------
  SampParms rec;
  std::array<uint8_t, kSampleHeaderLength> message{};
  // The samples of the last catalog; none before the first one arrived.
  std::optional<std::vector<NamedIndex>> sampleList;
  // The catalog index of the sample last loaded from the machine; -1 for none.
  int selectedIndex = -1;
  SampParmsMode mode = SampParmsMode::kNothing;
  std::filesystem::path akiPath;
  // "Send"/"Save" may be used: only while a loaded record is shown.
  bool saveEnabled = false;
  // The words of the .aki file loaded (ReadAkiFileWords); none when it holds
  // none or they could not be read.
  std::vector<int16_t> akiWords;
  // Why the last RefreshSampleList or LoadFromMachine failed, as the log said
  // it; empty after one that went through.
  std::string failure;

  // --- Operations --------------------------------------------------------------
  // Fetches the catalog and replaces the sample list. 0; -1 told (a message
  // box, nothing for a stop the user asked for); -100 an exception.
  int RefreshSampleList();

  // Requests the sample's header, keeps the message and decodes it into the
  // working record, with its period from its rate. The controls are the
  // caller's (ParmsToGui). 0, or -1 after the failure was logged.
  int LoadFromMachine(int index);

  // Reads the record of a .aki file into the working record: one of
  // AkiReadResult. Save is disabled on every way out.
  int ReadAkiFile(const std::filesystem::path& path);
  // Reads the words of that file into `akiWords`, for the waveform and the
  // audition; a file whose words cannot be read leaves none (its record can
  // still be edited).
  void ReadAkiFileWords(const std::filesystem::path& path);

  // The header message for the sample number from the working record, its
  // loop length as the record holds it (also one longer than the end point,
  // which only the sampler itself can have given). 0.
  int ParmsToArray(int sampleNumber);

  // Sends the working record as the sample's new header. The caller has
  // checked the fields into the record first (CheckSampParmsFields; a
  // refused field sends nothing). Encodes the header, sends it, waits for the
  // sampler to take it, reads the catalog again and finds the sample by its
  // new name. Returns the sample's position in the new sample list; -1 told;
  // -3 the header could not be built; -4 it could not be sent; -5 no new
  // catalog; -6 the name is not in it; -100 an exception.
  int SendParmsToMachine(int index);

  // Writing the working record into the .aki file last loaded (bytes 4 to 75,
  // nothing else of the file changes) takes two steps, and the caller checks
  // the fields into the record between them: a field is checked only once
  // the user has confirmed and the file has shown it can take the record.
  //
  // Prepare asks the user (when `confirm`) and opens the file for writing;
  // kAkiSaved, or one of AkiSaveResult up to kAkiSaveNotAki.
  int PrepareSaveToFile(bool confirm = true);
  // Writes the record into the file prepared: kAkiSaved, kAkiSaveNotWhole,
  // kAkiSaveNotPrepared or kAkiSaveException.
  int CommitSaveToFile();
  // Closes the file prepared without writing (a field was refused).
  void DropPreparedSave();

  // Receives the words of the sample with this catalog index, as a receive
  // into a .aki file does, through a temporary file in `folder`, and keeps them
  // for the editor's life: a dump costs time, and the sample may be shown
  // again. 0, or -1 (the log says why).
  int ReceiveWords(int index, const std::filesystem::path& folder);
  // The words of the sample shown: the .aki file's, or those received for the
  // sample loaded from the machine while they are as many as its record says
  // (a sample replaced under the same number since has another length and is
  // another sample). nullptr for none.
  const std::vector<int16_t>* ShownWords() const;

  // The position of the sample just sent in the sample list: the entry of that
  // name with the catalog index it was sent to, else the first of that name
  // (names compared exactly, as the sampler keeps them); -1 when none.
  int FindSentSample(std::string_view name, int index) const;

  // --- Edits since the record was last loaded, sent or saved -------------------
  // Remembers the fields the controls show now, with the working record they
  // show: the state that closing the editor may drop without asking.
  void MarkUnmodified(const SampParmsFields& shown);
  // Whether `current` says something else than the fields marked: its texts
  // differ, and they are refused or make another record. A key typed as a
  // number in place of its name is no edit. False while nothing is marked.
  bool IsModified(const SampParmsFields& current) const;

 private:
  struct Unmodified {
    SampParmsFields fields;
    SampParms rec;
  };

  Machine& machine_;
  Frontend& messages_;
  std::optional<Unmodified> unmodified_;
  // The words received from the sampler, by catalog index.
  std::map<int, std::vector<int16_t>> receivedWords_;
  // The .aki file opened by PrepareSaveToFile, until it is written or dropped.
  std::unique_ptr<RandomAccessFile> pendingSave_;
};

}  // namespace s9
