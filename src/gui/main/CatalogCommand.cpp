// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/CatalogCommand.h"

#include <QCoreApplication>
#include <exception>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "core/op/SettingsOps.h"
#include "gui/CommandRunner.h"
#include "gui/Texts.h"
#include "gui/main/SamplerBackup.h"

namespace s9gui {

namespace {

// Reads the catalog as one step of the command; an exception that ends it is
// reported by the runner with the port's own words, and is the reason of the
// report too. False when the step did not run through.
bool ReadCatalogStep(const CommandContext& form, bool print, s9::CatalogRead& read) {
  s9::Machine& m = form.machine;
  return form.runner.RunReported("GetCatalog()", [&] {
    s9::OperationControl control(m, form.log);
    try {
      read = s9::ReadCatalog(m, {.print = print}, control);
    } catch (const std::exception& e) {
      read.report =
          s9::SingleItemReport(m.StopRequested() ? s9::Outcome::kStopped : s9::Outcome::kFailed,
                               s9::kCatalogItem, {}, e.what());
      throw;
    }
  });
}

// The box for a catalog that did not come.
void ShowCatalogFailure(const CommandContext& form, s9::OperationReport report) {
  report.headline =
      QCoreApplication::translate("s9gui::TFormMain", "Can't get catalog!").toStdString();
  if (report.Done()) {
    report.outcome = s9::Outcome::kFailed;
  }
  CommandRunner::ShowReport(form.commands, report);
}

}  // namespace

void ShowCatalog(const CommandContext& form) {
  s9::Machine& m = form.machine;
  form.panes.ClearPanesNow();
  s9::CatalogRead read;
  bool ranThrough = ReadCatalogStep(form, true, read);
  // No answer at all most often means the sampler runs at another rate;
  // not on a MIDI line, which has one rate.
  if (ranThrough && read.code == s9::kCatalogTimeout && !m.StopRequested() && !m.MidiLine()) {
    switch (OfferRateSearch(form)) {
      case RateSearch::kFound:
        ranThrough = ReadCatalogStep(form, true, read);
        break;
      case RateSearch::kReported:
        return;
      case RateSearch::kDeclined:
        break;
    }
  }
  if (!read.report.Done()) {
    ShowCatalogFailure(form, read.report);
  }
}

void ListSamplesToReceive(const CommandContext& form) {
  form.panes.ClearPanesNow();
  s9::CatalogRead read;
  const bool ranThrough = ReadCatalogStep(form, false, read);
  if (!ranThrough || !read.report.Done()) {
    ShowCatalogFailure(form, read.report);
    return;
  }
  if (read.catalog.samples.empty()) {
    form.log.LogLine(
        QCoreApplication::translate("s9gui::TFormMain", "no samples in machine!").toStdString());
    return;
  }
  form.panes.ListSamples(read.catalog.samples);
  form.log.LogLine(Tr(kClickHint).toStdString());
}

}  // namespace s9gui
