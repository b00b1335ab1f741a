// SPDX-License-Identifier: GPL-3.0-or-later
// The sample parameter editor's waveform must keep up with a dragged marker:
// the min/max summary of a 512K-word sample (made once per zoom or scroll)
// and one repaint of the view (made at every mouse move of a drag) each take
// well under a frame of a 60 Hz display, 16 ms.
//
//   build/release/bench/s9waveformbench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <memory>
#include <vector>

#include "core/sound/Waveform.h"
#include "gui/sample/WaveformView.h"

namespace {

constexpr std::size_t kWords = 512 * 1024;
constexpr int kViewWidth = 1200;
constexpr int kViewHeight = 200;

const std::vector<int16_t>& Words() {
  static const std::vector<int16_t> words = [] {
    std::vector<int16_t> w(kWords);
    for (std::size_t i = 0; i < w.size(); ++i) {
      const double t = static_cast<double>(i);
      w[i] = static_cast<int16_t>(20000 * std::sin(t / 37.0) * std::exp(-t / 400000.0));
    }
    return w;
  }();
  return words;
}

void BM_SummaryOf512KWords(benchmark::State& state) {
  const std::vector<int16_t>& words = Words();
  const double perColumn = static_cast<double>(words.size()) / kViewWidth;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s9::SummarizeColumns(words, 0, perColumn, kViewWidth));
  }
}
BENCHMARK(BM_SummaryOf512KWords)->Unit(benchmark::kMillisecond);

// One repaint while a marker is dragged: the summary stays, the markers move.
void BM_RepaintWhileDragging(benchmark::State& state) {
  s9gui::WaveformView view;
  view.resize(kViewWidth, kViewHeight);
  view.SetSample(static_cast<int64_t>(kWords), &Words());
  QImage image(view.size(), QImage::Format_RGB32);
  view.render(&image);  // the summary is made here, once
  int64_t end = static_cast<int64_t>(kWords) - 1;
  for (auto _ : state) {
    end -= 97;
    view.SetPositions({0, end, end / 2});
    view.render(&image);
  }
}
BENCHMARK(BM_RepaintWhileDragging)->Unit(benchmark::kMillisecond);

// One repaint after the wheel zoomed or the view scrolled: a new summary too.
void BM_RepaintAfterZoom(benchmark::State& state) {
  s9gui::WaveformView view;
  view.resize(kViewWidth, kViewHeight);
  QImage image(view.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    view.SetSample(static_cast<int64_t>(kWords), &Words());  // shows all anew
    view.render(&image);
  }
}
BENCHMARK(BM_RepaintAfterZoom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // No display is needed to draw into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
