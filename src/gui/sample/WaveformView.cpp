// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sample/WaveformView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "gui/Texts.h"

namespace s9gui {

namespace {

// A marker can be taken this many pixels either side of its line.
constexpr double kMarkerReach = 5;
// One wheel notch (120 units) zooms by this factor.
constexpr double kZoomPerNotch = 1.25;
constexpr double kWheelUnitsPerNotch = 120;
// Zoomed in at most this far: words this wide in pixels.
constexpr double kMostPixelsPerWord = 16;
constexpr int kFullScale = 32768;

const QColor kBackground(24, 28, 34);
const QColor kWave(120, 200, 255);
const QColor kCentre(70, 76, 86);
const QColor kLoopShade(255, 170, 40, 40);
const QColor kPlaceholderText(170, 176, 186);

QColor MarkerColour(s9::Marker marker) {
  switch (marker) {
    case s9::Marker::kStart:
      return {80, 220, 120};
    case s9::Marker::kLoop:
      return {255, 170, 40};
    case s9::Marker::kEnd:
      return {255, 80, 80};
  }
  // Reached only by a value outside the three cases above, so that each path returns a colour.
  return Qt::white;
}

const char* MarkerLetter(s9::Marker marker) {
  switch (marker) {
    case s9::Marker::kStart:
      return QT_TRANSLATE_NOOP("s9link", "S");
    case s9::Marker::kLoop:
      return QT_TRANSLATE_NOOP("s9link", "L");
    case s9::Marker::kEnd:
      return QT_TRANSLATE_NOOP("s9link", "E");
  }
  return "";
}

// The y of a 16-bit value in a band of the given height, full scale at the edges.
double YOf(int value, double top, double height) {
  // Pixel y grows downwards, so the value is subtracted. With top 14 and height 144, zero lies at
  // 86, -32768 at 158 and 32767 just below 14.
  return top + height / 2 - static_cast<double>(value) * (height / 2) / kFullScale;
}

// The painting order: a later marker covers an earlier one, so of markers on one spot the end
// marker shows, which is also the one MarkerNear takes.
constexpr s9::Marker kMarkers[] = {s9::Marker::kStart, s9::Marker::kLoop, s9::Marker::kEnd};

}  // namespace

// --- WaveformView -------------------------------------------------------------------------

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WaveformView"));
  // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
  // change the cursor when the pointer passes over a marker.
  setMouseTracking(true);
  // Qt does not clear the background for such a widget, so paintEvent has to fill the whole
  // rectangle first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(120);
}

// Only the pointer is kept. ShowAll goes through SetView, which drops the summary, so calling this
// again also gets altered words redrawn, at the price of the current zoom and scroll position.
void WaveformView::SetSample(int64_t length, const std::vector<int16_t>* words) {
  length_ = std::max<int64_t>(length, 0);
  words_ = words;
  ShowAll();
}

void WaveformView::SetPositions(const s9::SamplePositions& positions) {
  if (positions == positions_) {
    return;
  }
  positions_ = positions;
  update();
}

void WaveformView::SetPlaceholder(const QString& text) {
  placeholder_ = text;
  update();
}

void WaveformView::ShowAll() {
  // 64000 words in a view 640 pixels wide give 100 words per pixel. The width counts as at least
  // 1, which avoids a division by zero.
  SetView(0, length_ > 0 ? static_cast<double>(length_) / std::max(width(), 1) : 1);
}

void WaveformView::SetView(double firstWord, double wordsPerPixel) {
  const double widthPx = std::max(width(), 1);
  const double whole = std::max<double>(static_cast<double>(length_) / widthPx, 1e-9);
  // The zoom is settled before the position, because the furthest scroll depends on how many words
  // are visible. With 100000 words in 500 pixels, 50 words per pixel show 25000, so firstWord_
  // ends at 75000 at most. The inner max keeps the upper bound from falling below the lower one
  // for a very short sample, as std::clamp requires.
  wordsPerPixel_ =
      std::clamp(wordsPerPixel, 1 / kMostPixelsPerWord, std::max(whole, 1 / kMostPixelsPerWord));
  const double visible = wordsPerPixel_ * widthPx;
  firstWord_ = std::clamp(firstWord, 0.0, std::max(0.0, static_cast<double>(length_) - visible));
  summaryValid_ = false;
  update();
}

int WaveformView::XOfWord(int64_t word) const {
  // Far off the view when zoomed in, but never beyond what an int holds.
  constexpr double kFarOff = 1e8;
  // Floor, not truncation: a word half a column left of the view gives -1, where a cast alone
  // would put it in column 0.
  const double x = std::floor((static_cast<double>(word) - firstWord_) / wordsPerPixel_);
  return static_cast<int>(std::clamp(x, -kFarOff, kFarOff));
}

int64_t WaveformView::WordAtX(double x) const {
  const auto word = static_cast<int64_t>(std::llround(firstWord_ + x * wordsPerPixel_));
  // A drag past either edge ends on the first or last word; an empty sample gives 0.
  return std::clamp<int64_t>(word, 0, std::max<int64_t>(length_ - 1, 0));
}

std::optional<s9::Marker> WaveformView::MarkerNear(double x) const {
  std::optional<s9::Marker> nearest;
  // One more than the reach, so that a marker exactly 5 pixels away still passes the strict
  // comparison below. That comparison leaves a tie with the marker tried first.
  double best = kMarkerReach + 1;
  // The end marker is tried first, so that of markers on one spot it is the
  // one taken: it can be dragged off the others in either direction.
  for (const s9::Marker marker : {s9::Marker::kEnd, s9::Marker::kLoop, s9::Marker::kStart}) {
    const double distance = std::abs(XOfWord(positions_.Of(marker)) - x);
    if (distance <= kMarkerReach && distance < best) {
      best = distance;
      nearest = marker;
    }
  }
  return nearest;
}

void WaveformView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Both the whole-sample zoom and the number of summary columns depend on the width, so a resize
  // returns to the full view.
  ShowAll();
}

void WaveformView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  const double top = 14;  // room for the marker letters
  const double height = this->height() - top - 2;
  painter.setPen(kCentre);
  painter.drawLine(QPointF(0, top + height / 2), QPointF(width(), top + height / 2));
  if (length_ <= 0) {
    painter.setPen(kPlaceholderText);
    painter.drawText(rect(), Qt::AlignCenter, placeholder_);
    return;
  }

  // The loop, shaded from the loop point to the end point.
  const int loopX = XOfWord(positions_.loop);
  const int endX = XOfWord(positions_.end);
  // At least one pixel wide, so the shade stays visible when both points share a column.
  painter.fillRect(QRectF(loopX, top, std::max(endX - loopX, 1), height), kLoopShade);

  if (words_ != nullptr && !words_->empty()) {
    // Only SetView clears this flag. Moving a marker repaints with the same summary.
    if (!summaryValid_) {
      summary_ = s9::SummarizeColumns(*words_, firstWord_, wordsPerPixel_, width());
      summaryValid_ = true;
    }
    painter.setPen(kWave);
    // The words may end before length_ does; columns after the last word stay blank. 1000 words at
    // 3 per pixel from word 0 end in column 333, so the bound is 334.
    const int lastColumn =
        std::min<int>(width(), XOfWord(static_cast<int64_t>(words_->size())) + 1);
    for (int x = 0; x < lastColumn && x < static_cast<int>(summary_.size()); ++x) {
      const s9::MinMax& m = summary_[static_cast<std::size_t>(x)];
      painter.drawLine(QPointF(x + 0.5, YOf(m.max, top, height)),
                       QPointF(x + 0.5, YOf(m.min, top, height)));
    }
  } else {
    painter.setPen(kPlaceholderText);
    painter.drawText(rect().adjusted(0, static_cast<int>(top), 0, 0), Qt::AlignCenter,
                     placeholder_);
  }

  for (const s9::Marker marker : kMarkers) {
    const int x = XOfWord(positions_.Of(marker));
    const QColor colour = MarkerColour(marker);
    // The dragged marker is drawn thicker, which is why press and release both ask for a repaint.
    painter.setPen(QPen(colour, dragged_ == marker ? 2 : 1));
    painter.drawLine(QPointF(x + 0.5, top), QPointF(x + 0.5, top + height));
    // The letter beside its line, on the side where there is room.
    const QString letter = Tr(MarkerLetter(marker));
    const int letterWidth = painter.fontMetrics().horizontalAdvance(letter);
    const double letterX = x + 3 + letterWidth < width() ? x + 3 : x - 2 - letterWidth;
    painter.drawText(QPointF(letterX, top - 3), letter);
  }
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || length_ <= 0) {
    return;
  }
  const double x = event->position().x();
  // A press starts either a marker drag or a scroll; mouseMoveEvent tells them apart by which of
  // the two optionals is set.
  dragged_ = MarkerNear(x);
  if (!dragged_) {
    panFrom_ = firstWord_ + x * wordsPerPixel_;
    setCursor(Qt::ClosedHandCursor);
  }
  update();
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
  const double x = event->position().x();
  if (dragged_) {
    int64_t word = WordAtX(x);
    if (snap_ && words_ != nullptr) {
      word = s9::NearestZeroCrossing(*words_, word);
    }
    emit markerDragged(*dragged_, word);
    return;
  }
  if (panFrom_) {
    // Solves for the left edge that keeps the grabbed word under the pointer. Grabbed at x 100
    // with firstWord_ 1000 and 50 words per pixel, panFrom_ is 6000; at x 80 the view then starts
    // at 2000.
    SetView(*panFrom_ - x * wordsPerPixel_, wordsPerPixel_);
    return;
  }
  setCursor(MarkerNear(x) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void WaveformView::mouseReleaseEvent(QMouseEvent* /*event*/) {
  dragged_.reset();
  panFrom_.reset();
  unsetCursor();
  update();
}

void WaveformView::wheelEvent(QWheelEvent* event) {
  // May be a fraction: a fine-grained wheel sending 60 units zooms by the square root of the notch
  // factor.
  const double notches = event->angleDelta().y() / kWheelUnitsPerNotch;
  if (notches == 0 || length_ <= 0) {
    return;
  }
  // The word under the pointer stays under it.
  const double x = event->position().x();
  const double anchor = firstWord_ + x * wordsPerPixel_;
  const double perPixel = wordsPerPixel_ / std::pow(kZoomPerNotch, notches);
  // The zoom limit of SetView is applied here too, or the view would creep sideways when zooming
  // in at the limit. With firstWord_ 1000, 50 words per pixel and x 200, the anchor is 11000; one
  // notch gives 40 per pixel and a start of 3000.
  SetView(anchor - x * std::max(perPixel, 1 / kMostPixelsPerWord), perPixel);
  event->accept();
}

// --- SpliceView -----------------------------------------------------------------------------

SpliceView::SpliceView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SpliceView"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumHeight(120);
}

void SpliceView::SetSample(const std::vector<int16_t>* words) {
  // Nothing is summarized here: each repaint reads the words through this pointer.
  words_ = words;
  update();
}

void SpliceView::SetPositions(const s9::SamplePositions& positions) {
  if (positions == positions_) {
    return;
  }
  positions_ = positions;
  update();
}

void SpliceView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  const double top = 14;
  const double height = this->height() - top - 2;
  const double middle = width() / 2.0;
  painter.setPen(kCentre);
  painter.drawLine(QPointF(0, top + height / 2), QPointF(width(), top + height / 2));
  painter.setPen(MarkerColour(s9::Marker::kLoop));
  painter.drawLine(QPointF(middle, top), QPointF(middle, top + height));
  painter.drawText(QPointF(4, top - 3), Tr(MarkerLetter(s9::Marker::kEnd)));
  painter.drawText(QPointF(middle + 4, top - 3), Tr(MarkerLetter(s9::Marker::kLoop)));
  if (words_ == nullptr || words_->empty()) {
    return;
  }
  // The words before the end point on the left, from the loop point on at
  // the right: the order in which the loop plays them.
  const int64_t size = static_cast<int64_t>(words_->size());
  const double step = middle / kWordsEachSide;
  QPainterPath path;
  bool started = false;
  for (int i = -kWordsEachSide; i < kWordsEachSide; ++i) {
    // With end 1000 and loop 400, the left half shows words 952 to 999 and the right half 400 to
    // 447. The word at the end point itself is not drawn on the left.
    const int64_t index = i < 0 ? positions_.end + i : positions_.loop + i;
    if (index < 0 || index >= size) {
      // An index outside the sample breaks the curve, so the next valid word starts a new piece
      // instead of being joined across the gap.
      started = false;
      continue;
    }
    // Each word sits in the middle of its step, so the last word before the splice and the first
    // after it lie half a step either side of the line.
    const QPointF point(middle + (i + 0.5) * step,
                        YOf((*words_)[static_cast<std::size_t>(index)], top, height));
    if (started) {
      path.lineTo(point);
    } else {
      path.moveTo(point);
      started = true;
    }
  }
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kWave, 1.5));
  painter.drawPath(path);
}

}  // namespace s9gui
