// SPDX-License-Identifier: GPL-3.0-or-later
// The base of the editor windows (the program editor, the sample parameter
// editor, the overall settings editor): what they share with each other and
// with the main window.
//
// An editor is modeless and deletes itself when it closes. It is given the
// sampler's Machine, the log, the prompts and the command runner by reference;
// all of them belong to the main window, which outlives its editors. Its
// commands go through the runner like the main window's, so they meet the
// same busy guard.
//
// Escape belongs to the window the user is in. In an editor it closes the
// editor's drop-down list or the busy answer when one is up, and otherwise
// stops the editor's own command, if one runs; a transfer that another window
// runs goes on. Closing an editor while its own command waits on the line asks
// that command to stop; the window closes (and is deleted) only once the
// command's handler has returned, from the event loop, so that no window is
// deleted under a running handler.
//
// An editor that holds edits made since it last loaded, sent or saved asks
// "Discard changes?" (default No) before it closes, once no command of its own
// runs any more, and before anything else replaces what it shows. The
// question runs no event loop of its own, so a command of another window that
// waits on the line meanwhile goes on. No keeps the window open, and it takes
// commands again.
//
// When another port is put in force the line leads to another sampler: every
// open editor hears of it (SamplerChanged), as the names it lists with the
// sampler's numbers are the old sampler's.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string_view>

#include "gui/CommandRunner.h"
#include "gui/Prompts.h"

namespace s9gui {

class EditorWindow;

// What the main window tells every open editor.
class EditorNotices : public QObject {
  Q_OBJECT

 signals:
  // Another port was put in force: the line now leads to another sampler.
  void samplerChanged();
};

// What the main window hands to each editor it opens.
struct EditorContext {
  s9::Machine& machine;
  s9::Frontend& log;
  Prompts& prompts;
  CommandRunner& runner;
  EditorNotices& notices;
};

// The editor windows the main window's menu opens.
enum class EditorKind { kProgram, kSampleParameters, kOverallSettings };
// Makes a new editor window over the main window (its parent).
using EditorFactory = std::function<EditorWindow*(const EditorContext&, QWidget* parent)>;

class EditorWindow : public QWidget, public CommandWindow {
  Q_OBJECT

 public:
  // `parent` is the main window: the editor is a window of its own that stays
  // with it.
  EditorWindow(const EditorContext& context, QWidget* parent);
  ~EditorWindow() override;

 protected:
  s9::Machine& machine() { return context_.machine; }
  s9::Frontend& log() { return context_.log; }
  Prompts& prompts() { return context_.prompts; }
  CommandRunner& runner() { return context_.runner; }
  // What the editor's core model is given to report through: its messages in
  // boxes and its questions over this window, its log lines in the main
  // window's log.
  s9::Frontend& frontend();
  // The core's questions take Enter for No: for an editor whose core asks
  // only before it destroys something.
  void QuestionsDefaultToNo() { questionsDefaultNo_ = true; }

  // Runs a command of this window (CommandRunner::Run).
  CommandRunner::Outcome RunCommand(
      std::string_view step, const std::function<void()>& body,
      CommandRunner::Guard guard = CommandRunner::Guard::kWholeCommand);
  // A message box over this window; none while it waits to close, as the box
  // would only flash up.
  void ShowMessage(const QString& text);
  // The same with the warning icon: something was refused.
  void ShowError(const QString& text);
  // A step that failed: the critical icon, or the warning icon after the
  // user's stop (the step did what the user asked of it).
  void ShowFailure(const QString& text);
  // A failed command's box (ShowFailure): the headline and why (what the
  // exception that ended the command said, when no reason is given).
  void ReportFailure(const QString& headline, const QString& reason = {});

  void closeEvent(QCloseEvent* event) override;
  // Sees every event of this window's controls first: Escape stops this
  // window's own command whichever control has the focus.
  bool eventFilter(QObject* watched, QEvent* event) override;

  bool AcceptsCommands() const override { return !closePending_; }
  void CommandReturned() override;

  // Whether the window holds edits made since it last loaded, sent or saved
  // (what is being typed counts, and is taken in first). None by default.
  virtual bool HasUnsavedChanges() { return false; }
  // Before what the window shows is replaced or the window closes: with
  // unsaved changes, "Discard changes?" (default No). `discard` runs once
  // the edits may go (at once without any), `keep` (when given) when the user
  // keeps them; neither once the window waits to close. The question runs no
  // event loop of its own, and only one is up at a time: asked again
  // meanwhile, the edits are kept.
  void AskDiscardThen(std::function<void()> discard, std::function<void()> keep = {});
  // The same question, waited for: true when the edits may go. Only for a
  // command that holds the busy guard and waits for nothing on the line
  // meanwhile, as the question runs an event loop of its own.
  bool AskDiscardNow();

  // The line leads to another sampler now (EditorNotices::samplerChanged):
  // what the window lists of the old one must not be picked. Nothing by
  // default.
  virtual void SamplerChanged() {}
  // How often that has happened since the window opened: an answer that
  // comes later tells by it whether its pick is still the sampler's.
  int SamplerChanges() const { return samplerChanges_; }

 private:
  void ShowBox(const QString& text, MessageKind kind) override;

  class EditorFrontend;

  EditorContext context_;
  std::unique_ptr<EditorFrontend> frontend_;
  bool questionsDefaultNo_ = false;
  // The user closed the window while its command ran: it closes after it.
  bool closePending_ = false;
  // "Discard changes?" is up; the close's was answered Yes.
  bool discardAsked_ = false;
  bool discardAllowed_ = false;
  int samplerChanges_ = 0;
};

}  // namespace s9gui
