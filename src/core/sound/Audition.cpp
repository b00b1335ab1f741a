// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/sound/Audition.h"

#include <algorithm>

namespace s9 {

// Plays a span of words as a stream of frames: the constructor settles the points and loop mode,
// then Render alternates WordAt and Advance. Position and direction persist between Render calls,
// so a sound can be fetched in blocks.
AuditionRenderer::AuditionRenderer(std::span<const int16_t> words, const AuditionParams& params)
    : words_(words) {
  const int64_t size = static_cast<int64_t>(words.size());
  // This order of clamping gives start <= loop <= end <= size, which WordAt needs because it
  // checks no bounds.
  end_ = std::clamp<int64_t>(params.positions.end, 0, size);
  start_ = std::clamp<int64_t>(params.positions.start, 0, end_);
  loop_ = std::clamp<int64_t>(params.positions.loop, start_, end_);
  const int64_t loopWords = end_ - loop_;
  const LoopMode* mode = FindLoopMode(params.loopingMode);
  play_ = mode != nullptr ? mode->play : LoopPlay::kOnce;
  if (play_ != LoopPlay::kOnce && loopWords < 1) {
    play_ = LoopPlay::kOnce;
  } else if (play_ == LoopPlay::kBackAndForth && loopWords == 1) {
    play_ = LoopPlay::kForward;  // one word back and forth is that word repeated
  }
  reversed_ = params.reversed;
  position_ = start_;
  finished_ = start_ >= end_;
}

int16_t AuditionRenderer::WordAt(int64_t position) const {
  // With start 2 and end 6, position 2 reads word 5 and position 5 reads word 2.
  const int64_t index = reversed_ ? start_ + end_ - 1 - position : position;
  return words_[static_cast<std::size_t>(index)];
}

bool AuditionRenderer::Advance() {
  position_ += direction_;
  if (direction_ > 0 && position_ >= end_) {
    if (play_ == LoopPlay::kForward) {
      position_ = loop_;
    } else if (play_ == LoopPlay::kBackAndForth) {
      direction_ = -1;
      // Word end - 1 was just played, so loop 2 with end 5 runs 2 3 4 3 2 3; this needs at least
      // two loop words.
      position_ = end_ - 2;
    } else {
      return false;
    }
  } else if (direction_ < 0 && position_ < loop_) {
    direction_ = 1;
    position_ = loop_ + 1;
  }
  return true;
}

std::size_t AuditionRenderer::Render(int16_t* out, std::size_t count) {
  std::size_t written = 0;
  while (written < count && !finished_) {
    out[written++] = WordAt(position_);
    finished_ = !Advance();
  }
  return written;
}

}  // namespace s9
