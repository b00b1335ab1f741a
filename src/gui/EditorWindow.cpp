// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EditorWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "gui/Prompts.h"
#include "gui/TextConversions.h"

namespace s9gui {

namespace {

const char kDiscardChanges[] = QT_TRANSLATE_NOOP("s9gui::EditorWindow", "Discard changes?");

}  // namespace

class EditorWindow::EditorFrontend : public s9::Frontend {
 public:
  explicit EditorFrontend(EditorWindow& window) : window_(window) {}

  void LogLine(std::string_view text) override { window_.log().LogLine(text); }
  // What the core shows in a box is something refused or gone wrong.
  void ShowMessage(std::string_view text) override { window_.ShowError(FromBytes(text)); }
  bool AskYesNo(std::string_view caption, std::string_view text) override {
    return window_.prompts().AskYesNo(&window_, FromBytes(caption), FromBytes(text),
                                      window_.questionsDefaultNo_);
  }
  void ClearLog() override { window_.log().ClearLog(); }
  void ProcessEvents() override { window_.log().ProcessEvents(); }

 private:
  EditorWindow& window_;
};

EditorWindow::EditorWindow(const EditorContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window),
      context_(context),
      frontend_(std::make_unique<EditorFrontend>(*this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::NonModal);
  qApp->installEventFilter(this);
  connect(&context_.notices, &EditorNotices::samplerChanged, this, [this] {
    ++samplerChanges_;
    SamplerChanged();
  });
}

EditorWindow::~EditorWindow() = default;

s9::Frontend& EditorWindow::frontend() {
  return *frontend_;
}

CommandRunner::Outcome EditorWindow::RunCommand(std::string_view step,
                                                const std::function<void()>& body,
                                                CommandRunner::Guard guard) {
  return runner().Run(*this, step, body, guard);
}

void EditorWindow::ShowMessage(const QString& text) {
  ShowBox(text, MessageKind::kInformation);
}

void EditorWindow::ShowError(const QString& text) {
  ShowBox(text, MessageKind::kWarning);
}

void EditorWindow::ShowFailure(const QString& text) {
  // A command the user stopped did what was asked of it: no error mark.
  ShowBox(text, machine().StopRequested() ? MessageKind::kWarning : MessageKind::kError);
}

void EditorWindow::ReportFailure(const QString& headline, const QString& reason) {
  ShowFailure(CommandRunner::FailureText(headline, reason.isEmpty() ? runner().Failure() : reason));
}

void EditorWindow::ShowBox(const QString& text, MessageKind kind) {
  if (closePending_) {
    return;
  }
  prompts().Message(this, text, kind);
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  if (CommandRunning()) {
    // The command waiting on the line under this event stops at its next
    // wait and cleans up after itself; the window closes once its handler has
    // returned (CommandReturned).
    closePending_ = true;
    runner().StopRunningCommands();
    event->ignore();
    return;
  }
  if (!discardAllowed_ && HasUnsavedChanges()) {
    // Nothing of this window runs now. If the user keeps the edits the
    // window stays, and takes commands again.
    closePending_ = false;
    event->ignore();
    AskDiscardThen([this] {
      discardAllowed_ = true;
      // From the event loop: the answer may come within this close event.
      QTimer::singleShot(0, this, [this] { close(); });
    });
    return;
  }
  event->accept();
}

void EditorWindow::AskDiscardThen(std::function<void()> discard, std::function<void()> keep) {
  if (!HasUnsavedChanges()) {
    discard();
    return;
  }
  if (discardAsked_) {
    // The question is up already; what asked now does not happen.
    if (keep) {
      keep();
    }
    return;
  }
  discardAsked_ = true;
  // Without a loop of its own: a command of another window may be waiting on
  // the line, and a nested loop would hold it up until the user answered.
  prompts().AskYesNoLater(this, windowTitle(), tr(kDiscardChanges), /*defaultNo=*/true,
                          [self = QPointer<EditorWindow>(this), discard = std::move(discard),
                           keep = std::move(keep)](bool yes) {
                            if (self.isNull()) {
                              return;
                            }
                            self->discardAsked_ = false;
                            if (!self->AcceptsCommands()) {
                              return;
                            }
                            if (yes) {
                              discard();
                            } else if (keep) {
                              keep();
                            }
                          });
}

bool EditorWindow::AskDiscardNow() {
  return !HasUnsavedChanges() ||
         prompts().AskYesNo(this, windowTitle(), tr(kDiscardChanges), /*defaultNo=*/true);
}

void EditorWindow::CommandReturned() {
  if (closePending_) {
    // From the event loop, once the handler that ends now has returned.
    QTimer::singleShot(0, this, [this] { close(); });
  }
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto* widget = qobject_cast<QWidget*>(watched);
  // A drop-down list or a box of this window is a window of its own, so the
  // key pressed there to close it never reaches this test.
  if (widget == nullptr || widget->window() != this || event->type() != QEvent::KeyPress ||
      static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
    return QWidget::eventFilter(watched, event);
  }
  // The busy answer cannot take the focus: the key pressed to close it
  // comes here, and closes it.
  if (prompts().CloseBusyAnswer()) {
    return true;
  }
  if (CommandRunning()) {
    // The key still goes on to the control that has the focus.
    machine().RequestAbort();
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace s9gui
