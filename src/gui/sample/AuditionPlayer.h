// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the audition of the sample parameter editor through the computer's
// sound output (Qt Multimedia). The frames come from the core's renderer; this
// only streams them to the sound card, at the sample's own rate when the card
// takes it, else converted to the card's rate by the core's rate converter
// (the same one that converts files before they are sent).
//
// Without a sound output (a machine without sound, a test run) nothing plays:
// UnavailableReason says why, and the window disables "Play".
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/sound/Audition.h"

class QAudioSink;

namespace s9gui {

class AuditionPlayer : public QObject {
  Q_OBJECT

 public:
  explicit AuditionPlayer(QObject* parent = nullptr);
  ~AuditionPlayer() override;

  // Empty when there is a sound output to play through; otherwise why not.
  QString UnavailableReason() const;

  // Plays the words (copied) from the start; a sound already playing stops
  // first. False (and nothing plays) when the sound output refuses.
  bool Play(const std::vector<int16_t>& words, const s9::AuditionParams& params, uint32_t rate);
  void Stop();
  bool Playing() const { return sink_ != nullptr; }
  // The rate the sound card plays at, once playing; 0 before.
  int OutputRate() const { return outputRate_; }

 signals:
  void playingChanged(bool playing);

 private:
  class Stream;

  std::unique_ptr<Stream> stream_;
  std::unique_ptr<QAudioSink> sink_;
  int outputRate_ = 0;
};

}  // namespace s9gui
