// The in-memory panel behaves as the window's controls do where logic depends on it.
#include "dialogs/memory_panel.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryPanel, ProgressStepsFromZeroToFullRange) {
  dialogs::MemoryPanel panel;
  panel.SetProgressRange(1079, 0, 120);
  panel.SetProgressStep(1079, 10);
  panel.SetProgressPosition(1079, 0);
  // Twelve steps of 10 add up to exactly 120, so the last one must rest on the upper limit and not
  // wrap to 0.
  for (int i = 0; i < 12; ++i) panel.StepProgress(1079);
  EXPECT_EQ(panel.ProgressPosition(1079), 120);
}

TEST(MemoryPanel, SelectionOutsideTheListMeansNone) {
  dialogs::MemoryPanel panel;
  panel.AddListEntry(1011, "a");
  panel.SetListSelection(1011, 0);
  EXPECT_EQ(panel.ListSelection(1011), 0);
  // Index 5 is past the single entry; the -1 must replace the selection of 0 made before.
  panel.SetListSelection(1011, 5);
  EXPECT_EQ(panel.ListSelection(1011), -1);
  // Selects again so that ClearList has a selection to drop.
  panel.SetListSelection(1011, 0);
  panel.ClearList(1011);
  EXPECT_EQ(panel.ListSelection(1011), -1);
  EXPECT_EQ(panel.ListCount(1011), 0);
}

}  // namespace
