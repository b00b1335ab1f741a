// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sampleedit/SampParmsEditor.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <limits>

#include "core/codec/LittleEndian.h"
#include "core/codec/NoteNames.h"
#include "core/codec/S9utils.h"
#include "core/formats/AkiFile.h"
#include "core/io/ByteSource.h"
#include "core/link/Frontend.h"
#include "core/link/LineTiming.h"
#include "core/link/Protocol.h"
#include "core/link/Reports.h"
#include "core/link/SerialPort.h"
#include "core/sound/Waveform.h"
#include "core/transfer/SampleDump.h"

namespace s9 {

namespace {

// 1/16 semitone steps.
constexpr int kFineSteps = 16;
constexpr int kFinePitchLimit = 15;
constexpr int kLoudnessLimit = 50;
// What a field that is not a number counts as: outside every range.
constexpr int kNotANumber = -1000;
// The shortest loop the sampler plays, in words.
constexpr int64_t kShortestLoop = 5;
// The loop length in the sample header message (four 7-bit pairs), and the
// checksum over bytes kChecksumStart up to it.
constexpr std::size_t kHeaderLoopLengthOffset = 79;
constexpr std::size_t kHeaderChecksumOffset = kSampleHeaderLength - 2;

std::string Number(int64_t value) {
  return std::to_string(value);
}

SampParmsFieldError Refused(SampParmsField field, std::string message) {
  return {field, std::move(message)};
}

// ReadAkiFile's result for each AkiHeaderStatus, by its number.
constexpr int kReadResultOfStatus[] = {kAkiRead, kAkiNoMagic, kAkiNotAki, kAkiRecordCut};
static_assert(std::size(kReadResultOfStatus) ==
              static_cast<std::size_t>(AkiHeaderStatus::kNoRecord) + 1);

}  // namespace

// --- Fields ------------------------------------------------------------------------------

SampParmsFields SampParmsToFields(const SampParms& rec) {
  SampParmsFields f;
  f.name = std::string(NameText(rec.name));
  f.nominalPitch = KeyToName(rec.pitch / kFineSteps);
  f.finePitch = std::to_string(rec.pitch % kFineSteps);
  f.loudness = std::to_string(rec.loudnessOffset);
  f.positions.start = rec.start;
  f.positions.end = rec.end;
  // A loop length beyond the end would put the loop point before the sample.
  f.positions.loop = std::max(int64_t{rec.end} - int64_t{rec.loopLength}, int64_t{rec.start});
  f.loopingMode = FindLoopMode(rec.loopingMode) != nullptr ? rec.loopingMode : 0;
  f.reversed = (rec.flags & kFlagReverse) != 0;
  return f;
}

std::optional<SampParmsFieldError> CheckSampParmsFields(SampParmsFields& fields, SampParms& rec) {
  using F = SampParmsField;
  SampParms out = rec;

  fields.name = TrimTrailingBlanks(fields.name);
  if (!IsValidName(fields.name)) {
    return Refused(F::kName, "Sample name must be 1-10 ASCII characters!");
  }
  // The sampler keeps the blanks of a name's padding behind its end, and a
  // .aki file stores them: they stay unless the name changes.
  if (fields.name != NameText(rec.name)) {
    CopyName(fields.name, out.name);
  }

  const int key = NameToKey(fields.nominalPitch);
  if (key < kLowestKey || key > kHighestKey) {
    return Refused(F::kNominalPitch,
                   "Nominal pitch is of the form -2Eb, +8G, C#, or midi key 0-127!");
  }
  // A negative fine part borrows from the key below: key 60 with -3 is key 59
  // with 13.
  const int fine = TextToIntDef(fields.finePitch, kNotANumber);
  if (fine < -kFinePitchLimit || fine > kFinePitchLimit) {
    return Refused(F::kFinePitch, "Fine pitch is +/-15 in 1/16 semitone steps!");
  }
  const int pitch = key * kFineSteps + fine;
  if (pitch < 0) {
    // Below key 0 there is no key to borrow from; the sampler's field is
    // unsigned and would read it as a pitch far above the keyboard.
    return Refused(F::kFinePitch, "Fine pitch can't go below -2C (midi key 0)!");
  }
  out.pitch = static_cast<uint16_t>(pitch);

  const int loudness = TextToIntDef(fields.loudness, kNotANumber);
  if (loudness < -kLoudnessLimit || loudness > kLoudnessLimit) {
    return Refused(F::kLoudness, "Loudness is +/- 50!");
  }
  out.loudnessOffset = loudness;

  const SamplePositions& p = fields.positions;
  const int64_t last = int64_t{rec.length} - 1;
  if (p.end > last || p.end < 0) {
    return Refused(F::kEnd, "Endpoint must be 0 to " + Number(last) + "!");
  }
  out.end = static_cast<uint32_t>(p.end);
  if (p.start > p.end || p.start < 0) {
    return Refused(F::kStart, "Startpoint must be 0 to " + Number(p.end) + "!");
  }
  out.start = static_cast<uint32_t>(p.start);
  // No mode chosen (the record's own was none the sampler knows) plays once.
  const char mode = FindLoopMode(fields.loopingMode) != nullptr ? fields.loopingMode : kLoopOneShot;
  // The loop as the sampler gave it: its two points where the controls showed
  // them (a loop longer than the sample shows from the start point), or moved
  // together so that its length is the same; either way not before a start
  // point that moved past it.
  const SamplePositions shown = SampParmsToFields(rec).positions;
  const int64_t loopLength = p.end - p.loop;
  const bool loopAsGiven =
      ((p.end == shown.end && p.loop == shown.loop) || loopLength == int64_t{rec.loopLength}) &&
      p.loop >= p.start;
  const bool loopModeChosen = PlaysLoop(mode) && mode != rec.loopingMode;
  if (!loopAsGiven || loopModeChosen) {
    // The window keeps the loop point at or after the start point; a loop
    // point given before it (the command line) is refused as well.
    if (loopLength < kShortestLoop || loopLength > last - p.start || p.loop < p.start) {
      return Refused(F::kLoop, "Loop length must be 5 to " + Number(last - p.start) + "!");
    }
    out.loopLength = static_cast<uint32_t>(loopLength);
  }

  out.loopingMode = mode;
  // The velocity crossfade bit is not the editor's to change.
  out.flags =
      static_cast<uint8_t>(fields.reversed ? out.flags | kFlagReverse : out.flags & ~kFlagReverse);
  rec = out;
  return std::nullopt;
}

// --- Result texts ------------------------------------------------------------------------

std::string AkiReadProblemText(int code) {
  switch (code) {
    case kAkiCannotOpen:
      return "it cannot be opened";
    case kAkiNoMagic:
    case kAkiNotAki:
      return "it is not a .aki file";
    case kAkiRecordCut:
      return "its sample parameters are cut short";
    default:
      return "an unexpected error occurred";
  }
}

std::string AkiSaveProblemText(int code) {
  switch (code) {
    case kAkiSaveGone:
      return "it is no longer there";
    case kAkiSaveCannotOpen:
      return "it cannot be opened for writing";
    case kAkiSaveNoMagic:
    case kAkiSaveNotAki:
      return "it is no longer a .aki file";
    case kAkiSaveNotWhole:
      return "the new parameters could not be written whole";
    default:
      return "an unexpected error occurred";
  }
}

// --- The editor -------------------------------------------------------------------------

SampParmsEditor::SampParmsEditor(Machine& machine, Frontend& messages)
    : machine_(machine), messages_(messages) {}

SampParmsEditor::~SampParmsEditor() = default;

int SampParmsEditor::RefreshSampleList() {
  failure.clear();
  try {
    Catalog catalog;
    const int code = machine_.GetCatalog(/*print=*/false, /*leadDelay=*/false, catalog);
    if (code != 0) {
      failure = CatalogErrorText(code);
      // A stop the user asked for is in the log; a box would only blame the cable.
      if (!machine_.StopRequested()) {
        messages_.ShowMessage(failure);
      }
      return -1;
    }
    sampleList = std::move(catalog.samples);
    return 0;
  } catch (const PortError&) {
    throw;  // the command reports the port's own words
  } catch (const std::exception& e) {
    machine_.frontend().LogLine(e.what());
    failure = e.what();
    return -100;
  }
}

int SampParmsEditor::LoadFromMachine(int index) {
  selectedIndex = -1;
  saveEnabled = false;
  failure.clear();
  const int code = machine_.LoadSampParmsToTempArray(index);
  if (code != 0) {
    ReportSampParmsError(code, machine_.frontend());
    failure = SampParmsErrorText(code);
    if (const std::string why = machine_.TakeExceptionText(); !why.empty()) {
      machine_.frontend().LogLine(why);
      failure = why;
    }
    if (failure.empty()) {
      failure = machine_.ReceiveFailure();
    }
    return -1;
  }
  std::copy_n(machine_.Received().begin(), message.size(), message.begin());
  // A fresh record: nothing of a file loaded before (its bits per word) stays.
  SampParms decoded;
  SampParmsFromArray(message, decoded);
  // A rate of 0 has no period; it is shown as such, never divided by.
  decoded.period = PeriodFromFrequency(decoded.frequency);
  rec = decoded;
  return 0;
}

int SampParmsEditor::ReadAkiFile(const std::filesystem::path& path) {
  saveEnabled = false;
  try {
    RandomAccessFile file;
    if (!file.Open(path, RandomAccessFile::Mode::kRead)) {
      return kAkiCannotOpen;
    }
    return kReadResultOfStatus[static_cast<int>(ReadAkiHeader(file, rec))];
  } catch (const std::exception& e) {
    machine_.frontend().LogLine(e.what());
    return kAkiReadException;
  }
}

int SampParmsEditor::ParmsToArray(int sampleNumber) {
  // The encoder shortens a loop longer than the end point to the end point.
  // A checked loop never is (its loop point is at or after the start point),
  // so such a loop length is the sampler's own, and goes back as it came.
  SampParms encoded = rec;
  SampParmsToArray(encoded, sampleNumber, message);
  if (encoded.loopLength != rec.loopLength) {
    Encode32(rec.loopLength, message.data() + kHeaderLoopLengthOffset);
    SetXorChecksum(kChecksumStart, kHeaderChecksumOffset, message.data());
  }
  return 0;
}

int SampParmsEditor::SendParmsToMachine(int index) {
  saveEnabled = false;
  try {
    int code = ParmsToArray(index);
    if (code != 0) {
      if (code == -1) {
        return -3;
      }
      messages_.ShowMessage(CodeText("Error in ParmsToArray(), ", code));
      return -1;
    }
    // The sampler does not answer a header; it needs a moment to store it
    // before the catalog request.
    if (!machine_.TransmitBlock(static_cast<int>(message.size()), message.data(), true)) {
      return -4;
    }
    machine_.DelayMs(kStoreDelayMs);
    code = RefreshSampleList();
    if (code != 0) {
      if (code != -1) {
        messages_.ShowMessage(CodeText("unable to allocate m_slSampleData/ProgramData! ", code));
      }
      return -5;
    }
    const int position = FindSentSample(NameText(rec.name), index);
    if (position < 0) {
      messages_.ShowMessage("can't find new sample-name in current machine-catalog!");
      return -6;
    }
    return position;
  } catch (const PortError&) {
    throw;
  } catch (const std::exception& e) {
    machine_.frontend().LogLine(e.what());
    return -100;
  }
}

int SampParmsEditor::PrepareSaveToFile(bool confirm) {
  pendingSave_.reset();
  try {
    if (confirm &&
        !messages_.AskYesNo("Update .aki file parameters",
                            "Update sample parameters for file?\n(" + akiPath.string() + ")")) {
      return kAkiSaveDeclined;
    }
    std::error_code ec;
    if (!std::filesystem::exists(akiPath, ec)) {
      return kAkiSaveGone;
    }
    auto file = std::make_unique<RandomAccessFile>();
    if (!file->Open(akiPath, RandomAccessFile::Mode::kReadWrite)) {
      return kAkiSaveCannotOpen;
    }
    // Only the magic counts here: a record cut short is written whole.
    SampParms stored;
    switch (ReadAkiHeader(*file, stored)) {
      case AkiHeaderStatus::kNoMagic:
        return kAkiSaveNoMagic;
      case AkiHeaderStatus::kNotAki:
        return kAkiSaveNotAki;
      case AkiHeaderStatus::kOk:
      case AkiHeaderStatus::kNoRecord:
        break;
    }
    pendingSave_ = std::move(file);
    return kAkiSaved;
  } catch (const std::exception& e) {
    machine_.frontend().LogLine(e.what());
    return kAkiSaveException;
  }
}

int SampParmsEditor::CommitSaveToFile() {
  const std::unique_ptr<RandomAccessFile> file = std::move(pendingSave_);
  if (!file) {
    return kAkiSaveNotPrepared;
  }
  try {
    // Only the record: the magic before it and the words after it stay as
    // they are, and so does the file's length.
    std::array<uint8_t, kSampParmsSize> bytes{};
    SampParmsToBytes(rec, bytes);
    const bool written = file->WriteAt(kAkiRecordStart, bytes.data(), bytes.size());
    // A write the system only refuses when the file is closed (a full disk)
    // is no save either.
    if (!file->Close() || !written) {
      return kAkiSaveNotWhole;
    }
    return kAkiSaved;
  } catch (const std::exception& e) {
    machine_.frontend().LogLine(e.what());
    return kAkiSaveException;
  }
}

void SampParmsEditor::DropPreparedSave() {
  pendingSave_.reset();
}

void SampParmsEditor::ReadAkiFileWords(const std::filesystem::path& path) {
  akiWords.clear();
  if (ReadAkiWords(path, akiWords) != 0) {
    akiWords.clear();
  }
}

int SampParmsEditor::ReceiveWords(int index, const std::filesystem::path& folder) {
  std::vector<int16_t> words;
  if (ReceiveSampleWords(machine_, index, folder, words) != 0) {
    return -1;
  }
  receivedWords_[index] = std::move(words);
  return 0;
}

const std::vector<int16_t>* SampParmsEditor::ShownWords() const {
  if (mode == SampParmsMode::kAkiFile && !akiWords.empty()) {
    return &akiWords;
  }
  if (mode == SampParmsMode::kMachine) {
    const auto found = receivedWords_.find(selectedIndex);
    if (found != receivedWords_.end() &&
        static_cast<int64_t>(found->second.size()) == int64_t{rec.length}) {
      return &found->second;
    }
  }
  return nullptr;
}

void SampParmsEditor::MarkUnmodified(const SampParmsFields& shown) {
  unmodified_ = Unmodified{shown, rec};
}

bool SampParmsEditor::IsModified(const SampParmsFields& current) const {
  if (!unmodified_) {
    return false;
  }
  SampParmsFields now = current;
  SampParmsFields then = unmodified_->fields;
  // The name is kept without its trailing blanks.
  now.name = TrimTrailingBlanks(now.name);
  then.name = TrimTrailingBlanks(then.name);
  if (now == then) {
    return false;
  }
  SampParms checked = unmodified_->rec;
  if (CheckSampParmsFields(now, checked)) {
    return true;  // text the record cannot hold is an edit all the same
  }
  return !(checked == unmodified_->rec);
}

int SampParmsEditor::FindSentSample(std::string_view name, int index) const {
  if (!sampleList) {
    return -1;
  }
  const std::vector<NamedIndex>& list = *sampleList;
  // Two samples may share a name: the one sent to is the one to show.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name && list[i].index == index) {
      return static_cast<int>(i);
    }
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace s9
