// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/main/Drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <system_error>

#include "gui/TextConversions.h"

namespace s9gui {

namespace {

// Takes file drags for a window and sorts out what was dropped. TakeFileDrag accepts on the
// presence of URLs alone; LocalPaths filters them only at the drop, so a drop of nothing but web
// links is still taken and hands over an empty list. DroppedFiles looks at the disk afterwards, as
// a separate step.
bool IsFileDrag(const QMimeData* mime) {
  return mime != nullptr && mime->hasUrls();
}

QStringList LocalPaths(const QMimeData* mime) {
  QStringList paths;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) {
      paths << PathTextOfUrl(url);
    }
  }
  return paths;
}

}  // namespace

bool TakeFileDrag(QEvent* event, const std::function<void(const QStringList& paths)>& dropped) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (IsFileDrag(drag->mimeData())) {
        drag->acceptProposedAction();
        return true;
      }
      return false;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (IsFileDrag(drop->mimeData())) {
        drop->acceptProposedAction();
        dropped(LocalPaths(drop->mimeData()));
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

std::vector<std::filesystem::path> DroppedFiles(const QStringList& paths) {
  std::vector<std::filesystem::path> files;
  for (const QString& path : paths) {
    if (path.isEmpty()) {
      continue;
    }
    std::error_code ec;
    // With an error code given, a path that cannot be examined counts as no file instead of
    // throwing.
    if (std::filesystem::is_regular_file(ToPath(path), ec)) {
      files.push_back(ToPath(path));
    }
  }
  return files;
}

}  // namespace s9gui
