// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/program/ProgramTexts.h"

#include <QCoreApplication>
#include <QStringList>

namespace s9gui {

// Supplies the program editor's window caption and builds its help text. The caption is only
// marked for translation under the context "s9link", so it stays plain source text until the code
// that shows it looks it up. The help text is translated here instead, paragraph by paragraph, and
// comes back as one finished string. Nothing is kept between calls, so the two share no state and
// can be used in either order.
const char kProgramEditorCaption[] = QT_TRANSLATE_NOOP("s9link", "Create S900/S950 Program");

// Every call looks the paragraphs up again, so the text follows the translator installed at that
// moment; where no translation is found, Qt gives back the English source. The context and the
// texts are written out as literals because Qt's extraction tool reads them from the source and
// would not find them behind a variable.
QString ProgramEditorHelpText() {
  // Each entry becomes one block of the help. Adjacent literals form a single lookup key, so
  // changing even a space in one of them loses its translation until it is translated again. The
  // Drumify entry is a list of its own, joined with single line breaks: its introduction, five
  // steps and closing remark stay together as seven lines of one block.
  const QStringList paragraphs = {
      QCoreApplication::translate(
          "s9link",
          "Program editor for the Akai S900/S950 digital sampler. Program(s) are saved in a file "
          "with a .prg extension and can be added to or deleted from a .prg file. A program can be "
          "created or edited here."),
      QCoreApplication::translate(
          "s9link",
          "To copy and add a keygroup, click on the keygroup you want to copy and click the \"+\" "
          "button."),
      QCoreApplication::translate("s9link",
                                  "To delete a keygroup, click on it and click the \"-\" button."),
      QCoreApplication::translate(
          "s9link",
          "You can reposition a keygroup by clicking to its left and dragging it up or down."),
      QCoreApplication::translate(
          "s9link",
          "The key-range field can have a number (-2 to +8) for the octave, a capital letter (A-G) "
          "for the note and a # (plus half-step) or b (minus half-step). Optionally, you can enter "
          "the raw midi key number (0-127)."),
      QCoreApplication::translate(
          "s9link", "The menu has options to add/read/delete programs in a .prg file."),
      QCoreApplication::translate(
          "s9link",
          "Programs on the target machine appear in the drop-down list. Click on a program name to "
          "load it into the editor."),
      QCoreApplication::translate("s9link",
                                  "When the editor first opens, it will automatically add a "
                                  "keygroup for each sample on the "
                                  "target machine (if the machine is connected)."),
      QCoreApplication::translate(
          "s9link", "Press \"Send Program to Machine\" to transmit the current program."),
      QCoreApplication::translate(
          "s9link", "Press \"Refresh Programs List\" to refresh the drop-down programs list."),
      QCoreApplication::translate(
          "s9link",
          "Click a keygroup (any cell in its row, or its number) to select it alone; the arrow "
          "keys do the same. To Select/Deselect a keygroup, hold down the Ctrl key and click any "
          "cell in the row, or press Space in a cell you have not typed into (Ctrl+Space "
          "anywhere). Shift and click, or Shift and an arrow key, selects the keygroups in "
          "between."),
      QStringList{
          QCoreApplication::translate(
              "s9link",
              "\"Drumify\" will auto-set both the midi key and pitch offset for all of your drum "
              "samples."),
          QCoreApplication::translate(
              "s9link",
              "  1) Select the keygroups you want to drumify (hold Crtl and click the keygroups)."),
          QCoreApplication::translate(
              "s9link",
              "  2) In the first selected keygroup, set the starting note (3C, -4Db, Etc.) in the "
              "\"Low Key\" column."),
          QCoreApplication::translate("s9link",
                                      "  3) In the first selected keygroup, set the starting pitch "
                                      "(usually you want to keep "
                                      "this 0) in the \"Coarse Pitch\" column."),
          QCoreApplication::translate("s9link",
                                      "  4) In the first selected keygroup, set the midi-offset "
                                      "you want all of the drums to "
                                      "be on in the \"Midi Offset\" column."),
          QCoreApplication::translate("s9link", "  5) Click Tools->Drumify."),
          QCoreApplication::translate(
              "s9link",
              "Now you can tap notes on your midi keyboard to play your drum-samples in real-time! "
              "(Note: Presently, the base sample pitch is fixed at 3C (middle C), which is the "
              "default for uploaded WAVs).")}
          .join('\n'),
      QCoreApplication::translate(
          "s9link",
          "Sample parameters cannot be edited in the program editor, use the sample-parameters "
          "editor for that."),
  };
  // The separator goes between entries and not around them: the 13 entries give 12 blank lines,
  // with none at the start or the end.
  return paragraphs.join("\n\n");
}

}  // namespace s9gui
