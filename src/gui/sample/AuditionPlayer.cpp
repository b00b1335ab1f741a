// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/sample/AuditionPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>

#include "core/sound/Resample.h"

namespace s9gui {

namespace {

// Frames rendered per pass while the sound card asks for more.
constexpr std::size_t kChunkFrames = 1024;

}  // namespace

// The sound card pulls bytes; each read renders as many frames as it asks for,
// one 16-bit value per channel.
class AuditionPlayer::Stream : public QIODevice {
 public:
  Stream(const std::vector<int16_t>& words, const s9::AuditionParams& params, uint32_t fromRate,
         uint32_t toRate, int channels)
      : words_(words),
        renderer_(words_, params),
        resampler_(renderer_, fromRate, toRate),
        channels_(std::max(channels, 1)) {}

  bool isSequential() const override { return true; }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const std::size_t frameBytes = sizeof(int16_t) * static_cast<std::size_t>(channels_);
    std::size_t wanted = static_cast<std::size_t>(maxSize) / frameBytes;
    auto* out = reinterpret_cast<int16_t*>(data);
    std::size_t done = 0;
    while (done < wanted && !failed_) {
      std::size_t n = 0;
      try {
        n = resampler_.Render(chunk_, std::min(kChunkFrames, wanted - done));
      } catch (const s9::ResampleError&) {
        failed_ = true;  // the converter's memory ran out: the sound ends here
      }
      for (std::size_t i = 0; i < n; ++i) {
        std::fill_n(out + (done + i) * static_cast<std::size_t>(channels_), channels_, chunk_[i]);
      }
      done += n;
      if (n == 0) {
        break;
      }
    }
    return static_cast<qint64>(done * frameBytes);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::vector<int16_t> words_;
  s9::AuditionRenderer renderer_;
  // At equal rates it passes the renderer's frames through untouched.
  s9::StreamResampler resampler_;
  int channels_;
  bool failed_ = false;
  int16_t chunk_[kChunkFrames] = {};
};

AuditionPlayer::AuditionPlayer(QObject* parent) : QObject(parent) {}

AuditionPlayer::~AuditionPlayer() {
  // The sink pulls from stream_, so it is halted here, before any member is destroyed. Unlike
  // Stop, this emits no playingChanged.
  if (sink_) {
    sink_->stop();
  }
}

QString AuditionPlayer::UnavailableReason() const {
  if (QMediaDevices::defaultAudioOutput().isNull()) {
    return tr(
        "No sound output was found on this computer, so the sample cannot be played here. "
        "Connect speakers or headphones (or start the sound server) and open the editor again.");
  }
  return {};
}

bool AuditionPlayer::Play(const std::vector<int16_t>& words, const s9::AuditionParams& params,
                          uint32_t rate) {
  Stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || rate == 0) {
    return false;
  }
  QAudioFormat format;
  format.setSampleFormat(QAudioFormat::Int16);
  format.setChannelCount(1);
  format.setSampleRate(static_cast<int>(rate));
  if (!device.isFormatSupported(format)) {
    // The card does not take the sample's rate (or mono): its own rate, and
    // the frames converted to it.
    const QAudioFormat preferred = device.preferredFormat();
    format.setSampleRate(preferred.sampleRate());
    if (!device.isFormatSupported(format)) {
      format.setChannelCount(preferred.channelCount());
    }
    if (!device.isFormatSupported(format)) {
      return false;
    }
  }
  try {
    stream_ = std::make_unique<Stream>(
        words, params, rate, static_cast<uint32_t>(format.sampleRate()), format.channelCount());
  } catch (const s9::ResampleError&) {
    return false;
  }
  outputRate_ = format.sampleRate();
  stream_->open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  connect(sink_.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
    // A one-shot sound has ended, or the output failed: stopped from the
    // event loop, never inside the sink's own signal.
    if (state == QAudio::IdleState ||
        (state == QAudio::StoppedState && sink_ && sink_->error() != QAudio::NoError)) {
      QMetaObject::invokeMethod(this, &AuditionPlayer::Stop, Qt::QueuedConnection);
    }
  });
  sink_->start(stream_.get());
  emit playingChanged(true);
  return true;
}

void AuditionPlayer::Stop() {
  // Makes repeated calls harmless and keeps playingChanged(false) to cases where a sound was set
  // up.
  if (!sink_) {
    return;
  }
  sink_->stop();
  // The sink goes before the stream it reads from.
  sink_.reset();
  stream_.reset();
  emit playingChanged(false);
}

}  // namespace s9gui
