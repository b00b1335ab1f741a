// SPDX-License-Identifier: GPL-3.0-or-later
// The program editor's model with a recording front-end, laid out as the
// editor opens with samples of given names: what the grid, tools and
// clipboard tests start from.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/program/ProgramEditorModel.h"
#include "support/RecordingFrontend.h"

namespace s9::test {

class ProgramEditorFixture : public ::testing::Test {
 protected:
  static std::vector<NamedIndex> Names(const std::vector<std::string>& names) {
    std::vector<NamedIndex> list;
    for (std::size_t i = 0; i < names.size(); ++i) {
      list.push_back({names[i], static_cast<int>(i)});
    }
    return list;
  }

  // The grid as the editor opens with samples of these names on the sampler.
  void LayOut(const std::vector<std::string>& samples) {
    model.SampleData = Names(samples);
    model.LayOutFirstKeygroups();
  }

  // The texts of one column, from the top.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> texts;
    for (int row = 0; row < model.grid.RowCount(); ++row) {
      texts.push_back(model.grid.Cell(row, column));
    }
    return texts;
  }

  RecordingFrontend fe;
  ProgramEditorModel model{fe};
};

}  // namespace s9::test
