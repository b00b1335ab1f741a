// SPDX-License-Identifier: GPL-3.0-or-later
// Files dragged onto the main window: what a drag carries, and which of the
// dropped names are files to send.
#pragma once

#include <QStringList>
#include <filesystem>
#include <vector>

class QMimeData;

namespace s9gui {

// The drag carries names of files (or folders).
bool IsFileDrag(const QMimeData* mime);
// The local files among dropped URLs, in the order they came, with their
// names' bytes (TextConversions.h).
QStringList LocalPaths(const QMimeData* mime);
// Of the paths dropped, those that name a file: folders and names that no
// longer exist are left out.
std::vector<std::filesystem::path> DroppedFiles(const QStringList& paths);

}  // namespace s9gui
