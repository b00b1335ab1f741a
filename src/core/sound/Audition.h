// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a sample as the sampler would, so that a loop can be heard before it
// is sent: the words from the start point up to the end point, and then, for a
// looping sample, the loop over and over, forwards (looping) or back and forth
// (alternating), until the listener stops it.
//
// Points are boundaries between words, as the loop length is measured: the
// end point is where playing stops (word `end` itself is not played), and the
// loop is the `end - loop` words from the loop point up to the end point, so a
// loop of one cycle of a wave repeats that cycle exactly. Backwards (an
// alternating loop turning at an end) the word at the turn is not played
// twice. A reversed waveform plays the words between the start and the end
// point in reverse order, with the points where they are.
//
// The renderer makes 16-bit mono frames at the sample's own rate; when the
// sound card refuses that rate, StreamResampler (Resample.h) converts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/sample/SampParms.h"
#include "core/sample/SamplePoints.h"

namespace s9 {

struct AuditionParams {
  SamplePositions positions;
  char loopingMode = kLoopOneShot;  // played as its row of kLoopModes; no mode plays once
  bool reversed = false;
};

// A source of 16-bit mono frames.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // Writes up to `count` frames; fewer only when the sound has ended.
  virtual std::size_t Render(int16_t* out, std::size_t count) = 0;
};

class AuditionRenderer : public FrameSource {
 public:
  // `words` must outlive the renderer. Points beyond the words are taken as
  // the end of the words.
  AuditionRenderer(std::span<const int16_t> words, const AuditionParams& params);

  std::size_t Render(int16_t* out, std::size_t count) override;
  bool Finished() const { return finished_; }

 private:
  // The word for a position between start and end, in playing order.
  int16_t WordAt(int64_t position) const;
  // Moves to the position that follows; false when the sound has ended.
  bool Advance();

  std::span<const int16_t> words_;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int64_t loop_ = 0;
  LoopPlay play_ = LoopPlay::kOnce;
  bool reversed_ = false;
  int64_t position_ = 0;
  int direction_ = 1;
  bool finished_ = false;
};

}  // namespace s9
