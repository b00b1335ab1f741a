// The main window: menu, baud box, list pane and the read-only log pane through
// which every command reports its progress.
#pragma once

#include <QMainWindow>

#include "core/link/Frontend.h"

class QPlainTextEdit;

class TFormMain : public QMainWindow, public s9::Frontend {
  Q_OBJECT

 public:
  explicit TFormMain(QWidget* parent = nullptr);

  // Frontend
  void LogLine(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  bool AskYesNo(std::string_view caption, std::string_view text) override;

  QPlainTextEdit* logPane() const { return Memo1; }

 private:
  QPlainTextEdit* Memo1 = nullptr;
};

// The main window's caption: the application title and its version.
extern const char* const kAppTitle;
extern const char* const kAppVersion;
