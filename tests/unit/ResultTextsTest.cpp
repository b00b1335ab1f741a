// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the named result codes are reported with: each code has its own
// words, and a code no name covers still shows its number.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/link/Machine.h"
#include "core/link/Reports.h"
#include "core/sampleedit/SampParmsEditor.h"

namespace s9 {
namespace {

struct CodeCase {
  int code;
  const char* text;
};

// Each code of the table gets exactly its text from `textOf`.
template <std::size_t N>
void ExpectTexts(std::string (*textOf)(int), const CodeCase (&cases)[N]) {
  // N is deduced from the array, so a table can grow without a count to keep in step. The code is
  // streamed too, because two differing texts alone would not tell which row failed.
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(textOf(code), text) << code;
  }
}

TEST(ResultTexts, CodeTextEndsWithTheNumber) {
  // The prefix brings its own trailing blank; CodeText adds none before the bracket.
  EXPECT_EQ(CodeText("Error in ParmsToArray(), ", -3), "Error in ParmsToArray(), (code=-3)");
  EXPECT_EQ(CodeText("Unable to read file ", 0), "Unable to read file (code=0)");
  // 4294967296 is 2 to the power 32, one more than 32 unsigned bits can hold, so the number has to
  // pass through CodeText in a wider type. Cut to 32 bits it would print as 0.
  EXPECT_EQ(CodeText("", 4294967296), "(code=4294967296)");
}

TEST(ResultTexts, CatalogErrors) {
  // The two plain numbers at the end share their words and differ only in the code shown.
  const CodeCase cases[] = {
      {kCatalogRead, ""},
      {kCatalogNotSent, "Transmit timeout requesting catalog!"},
      {kCatalogTimeout, "Timeout receiving catalog!"},
      {kCatalogGarbled,
       "Incorrect catalog received! The sampler's reply was garbled, also when asked again: check "
       "the cable and that the baud rate is the sampler's, then try again."},
      {-1, "Not able to get catalog, check power and cables... (code=-1)"},
      {-9, "Not able to get catalog, check power and cables... (code=-9)"},
  };
  ExpectTexts(CatalogErrorText, cases);
}

TEST(ResultTexts, AkiReadProblems) {
  // The bare -6 gets the words of kAkiReadException and, unlike the catalog's fallback, does not
  // show its number.
  const CodeCase cases[] = {
      {kAkiCannotOpen, "it cannot be opened"},
      {kAkiNoMagic, "it is not a .aki file"},
      {kAkiNotAki, "it is not a .aki file"},
      {kAkiRecordCut, "its sample parameters are cut short"},
      {kAkiReadException, "an unexpected error occurred"},
      {-6, "an unexpected error occurred"},
  };
  ExpectTexts(AkiReadProblemText, cases);
}

TEST(ResultTexts, AkiSaveProblems) {
  // Some codes share a text, so the code cannot be worked back from the words.
  const CodeCase cases[] = {
      {kAkiSaveGone, "it is no longer there"},
      {kAkiSaveCannotOpen, "it cannot be opened for writing"},
      {kAkiSaveNoMagic, "it is no longer a .aki file"},
      {kAkiSaveNotAki, "it is no longer a .aki file"},
      {kAkiSaveNotWhole, "the new parameters could not be written whole"},
      {kAkiSaveNotPrepared, "an unexpected error occurred"},
      {kAkiSaveException, "an unexpected error occurred"},
  };
  ExpectTexts(AkiSaveProblemText, cases);
}

}  // namespace
}  // namespace s9
