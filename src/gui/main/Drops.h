// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged onto the main window: what a drag carries, and which of the
// dropped names are files to send.
#pragma once

#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

class QEvent;

namespace s9gui {

// A drag of files entering or moving over the window is accepted, and their
// drop hands `dropped` the local files among them, in the order they came,
// with their names' bytes (TextConversions.h). True when the event was one of
// them.
bool TakeFileDrag(QEvent* event, const std::function<void(const QStringList& paths)>& dropped);
// Of the paths dropped, those that name a file: folders and names that no
// longer exist are left out.
std::vector<std::filesystem::path> DroppedFiles(const QStringList& paths);

}  // namespace s9gui
