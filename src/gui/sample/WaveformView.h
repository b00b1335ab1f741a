// SPDX-License-Identifier: GPL-3.0-or-later
// The sample parameter editor's pictures of the sample: the whole waveform
// with its start, loop and end markers, and the loop splice.
//
// WaveformView draws one min/max bar per pixel column (the summary is made
// once per view change, not per repaint, so a sample of half a million words
// drags smoothly). A marker is dragged with the mouse; the view only reports
// where the user wants it (markerDragged), and the window moves it under the
// same rules as its track bar and hands the new points back (SetPositions).
// Dragging elsewhere scrolls; the mouse wheel zooms around the pointer. With
// snapping on, a dragged marker lands on the nearest zero crossing.
//
// SpliceView shows the words just before the end point followed by the words
// from the loop point on, joined at a line: what the ear hears each time the
// loop comes round, so that a click at the splice can be seen.
#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "core/sample/SamplePoints.h"
#include "core/sound/Waveform.h"

namespace s9gui {

class WaveformView : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent = nullptr);

  // The sample's length in words (the markers' scale) and its words, which may
  // be absent (not received yet); `words` must outlive their use here.
  void SetSample(int64_t length, const std::vector<int16_t>* words);
  void SetPositions(const s9::SamplePositions& positions);
  void SetSnapToZeroCrossing(bool snap) { snap_ = snap; }
  // What the view says when it has no words to draw.
  void SetPlaceholder(const QString& text);

  // Shows the whole sample.
  void ShowAll();
  // The first word at the left edge and the words per pixel column.
  double FirstWord() const { return firstWord_; }
  double WordsPerPixel() const { return wordsPerPixel_; }
  // The pixel column of a word's left edge.
  int XOfWord(int64_t word) const;
  // The summary the last repaint drew (for the benchmark and the tests).
  const std::vector<s9::MinMax>& Summary() const { return summary_; }

  QSize sizeHint() const override { return {640, 160}; }

 signals:
  // The user drags a marker to this word (already snapped when asked to).
  void markerDragged(s9::Marker marker, qint64 word);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int64_t WordAtX(double x) const;
  // The marker whose line is within reach of x, the nearest first.
  std::optional<s9::Marker> MarkerNear(double x) const;
  // Keeps the view inside the sample and forgets the summary.
  void SetView(double firstWord, double wordsPerPixel);

  int64_t length_ = 0;
  const std::vector<int16_t>* words_ = nullptr;
  s9::SamplePositions positions_;
  bool snap_ = false;
  QString placeholder_;

  double firstWord_ = 0;
  double wordsPerPixel_ = 1;
  std::vector<s9::MinMax> summary_;
  bool summaryValid_ = false;

  std::optional<s9::Marker> dragged_;
  std::optional<double> panFrom_;  // the word under the pointer when a scroll began
};

class SpliceView : public QWidget {
  Q_OBJECT

 public:
  explicit SpliceView(QWidget* parent = nullptr);
  void SetSample(const std::vector<int16_t>* words);
  void SetPositions(const s9::SamplePositions& positions);

  // How many words are shown on each side of the splice.
  static constexpr int kWordsEachSide = 48;
  QSize sizeHint() const override { return {200, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const std::vector<int16_t>* words_ = nullptr;
  s9::SamplePositions positions_;
};

}  // namespace s9gui
