// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/CatalogCommand.h"

#include <QCoreApplication>

#include "core/link/Frontend.h"
#include "core/link/Machine.h"
#include "gui/CommandRunner.h"
#include "gui/Texts.h"
#include "gui/main/SamplerBackup.h"

namespace s9gui {

void ShowCatalog(const CommandContext& form) {
  s9::Machine& m = form.machine;
  form.panes.ClearPanesNow();
  int result = 0;
  const auto getCatalog = [&] {
    return form.runner.RunReported("GetCatalog()", [&] {
      s9::Catalog catalog;
      result = m.GetCatalog(true, false, catalog);
      m.LogCatalogError(result);
    });
  };
  bool ranThrough = getCatalog();
  // No answer at all most often means the sampler runs at another rate;
  // not on a MIDI line, which has one rate.
  if (ranThrough && result == s9::kCatalogTimeout && !m.StopRequested() && !m.MidiLine()) {
    switch (OfferRateSearch(form)) {
      case RateSearch::kFound:
        ranThrough = getCatalog();
        break;
      case RateSearch::kReported:
        return;
      case RateSearch::kDeclined:
        break;
    }
  }
  if (!ranThrough || result != 0) {
    form.reportFailure(QCoreApplication::translate("s9gui::TFormMain", "Can't get catalog!"), {});
  }
}

void ListSamplesToReceive(const CommandContext& form) {
  s9::Machine& m = form.machine;
  form.panes.ClearPanesNow();
  bool catalogFailed = false;
  const bool ranThrough = form.runner.RunReported("GetCatalog()", [&] {
    s9::Catalog catalog;
    const int result = m.GetCatalog(false, false, catalog);
    if (result != 0) {
      m.LogCatalogError(result);
      catalogFailed = true;
      return;
    }
    if (catalog.samples.empty()) {
      form.log.LogLine(
          QCoreApplication::translate("s9gui::TFormMain", "no samples in machine!").toStdString());
      return;
    }
    form.panes.ListSamples(catalog.samples);
    form.log.LogLine(Tr(kClickHint).toStdString());
  });
  if (!ranThrough || catalogFailed) {
    form.reportFailure(QCoreApplication::translate("s9gui::TFormMain", "Can't get catalog!"), {});
  }
}

}  // namespace s9gui
