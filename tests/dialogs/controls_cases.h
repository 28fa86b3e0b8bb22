// The cases of controls by id that every toolkit's form must pass, on one fixture template: each layer's
// test builds the template into its window and runs the same bodies on its Controls.
#pragma once

#include <gtest/gtest.h>

#include "dialogs/controls.h"
#include "dialogs/dialog_template.h"

namespace controls_cases {

using namespace dialogs;

inline DialogTemplate ControlsFixture() {
  using namespace ItemStyle;
  DialogTemplate t;
  t.caption = "controls";
  t.width = 200;
  t.height = 150;
  t.fontName = "MS Sans Serif";
  t.items = {
      {20, ItemKind::ComboDropDown, "", {5, 5, 80, 60}, Visible | TabStop},
      {21, ItemKind::ComboDropDownList, "", {90, 5, 80, 60}, Visible | TabStop | Sorted},
      {30, ItemKind::RadioButton, "", {5, 30, 12, 10}, Visible | GroupStart},
      {31, ItemKind::RadioButton, "", {5, 42, 12, 10}, Visible},
      {UnaddressedId, ItemKind::StaticText, "next group", {20, 42, 40, 10}, Visible | GroupStart},
      {32, ItemKind::RadioButton, "", {5, 54, 12, 10}, Visible | GroupStart},
      {40, ItemKind::ProgressBar, "", {5, 70, 100, 10}, Visible | Border},
      {50, ItemKind::Edit, "", {5, 85, 40, 12}, Visible | Border},
      {51, ItemKind::CheckBox, "Check", {50, 85, 60, 10}, Visible | TabStop},
  };
  return t;
}

inline void ListsKeepNoSelectionWhileFilledAndSortWhenAsked(Controls& controls) {
  for (const char* name : {"Standard", "Large", "OCR"}) {
    controls.AddListEntry(20, name);
    controls.AddListEntry(21, name);
  }
  EXPECT_EQ(controls.ListSelection(20), -1);
  EXPECT_EQ(controls.ListSelection(21), -1);
  EXPECT_EQ(controls.Text(20), "");
  EXPECT_EQ(controls.ListEntry(20, 0), "Standard");
  EXPECT_EQ(controls.ListEntry(21, 0), "Large");
  EXPECT_EQ(controls.ListEntry(21, 2), "Standard");

  controls.SetListSelection(20, 1);
  EXPECT_EQ(controls.Text(20), "Large");
  controls.SetListSelection(20, -1);
  EXPECT_EQ(controls.ListSelection(20), -1);
  EXPECT_EQ(controls.Text(20), "");
  controls.SetListSelection(21, 7);  // past the end: no selection
  EXPECT_EQ(controls.ListSelection(21), -1);

  controls.SetText(20, "typed");
  controls.AddListEntry(20, "Tiny");
  EXPECT_EQ(controls.Text(20), "typed");
  controls.ClearList(20);
  EXPECT_EQ(controls.ListCount(20), 0);
  EXPECT_EQ(controls.Text(20), "");
}

inline void RadioGroupsFollowTheTemplateAndCanBeCleared(Controls& controls) {
  controls.SetCheckState(30, 1);
  controls.SetCheckState(32, 1);  // another group: 30 stays
  EXPECT_EQ(controls.CheckState(30), 1);
  controls.SetCheckState(31, 1);
  EXPECT_EQ(controls.CheckState(30), 0);
  EXPECT_EQ(controls.CheckState(31), 1);
  controls.SetCheckState(31, 0);
  EXPECT_EQ(controls.CheckState(31), 0);
  EXPECT_EQ(controls.CheckState(32), 1);
}

inline void ProgressStepsWrapAndClampAsTheCommonControl(Controls& controls) {
  EXPECT_EQ(controls.ProgressPosition(40), 0);
  controls.SetProgressRange(40, 0, 120);
  controls.SetProgressStep(40, 50);
  struct Step {
    int expected;
  } steps[] = {{50}, {100}, {30}, {80}};  // 150 is past 120: starts over at 0 + 30
  for (const Step& s : steps) {
    controls.StepProgress(40);
    EXPECT_EQ(controls.ProgressPosition(40), s.expected);
  }
  controls.SetProgressPosition(40, 500);
  EXPECT_EQ(controls.ProgressPosition(40), 120);
  controls.SetProgressRange(40, 0, 60);  // position follows into the new range instead of resetting
  EXPECT_EQ(controls.ProgressPosition(40), 60);
}

inline void TextsChecksAndStatesByIdAndUnknownIdsAreEmpty(Controls& controls) {
  controls.SetText(50, "42");
  EXPECT_EQ(controls.Text(50), "42");
  controls.SetCheckState(51, 1);
  EXPECT_EQ(controls.CheckState(51), 1);
  EXPECT_EQ(controls.Text(51), "Check");
  controls.SetEnabled(50, false);
  EXPECT_FALSE(controls.IsEnabled(50));
  controls.SetVisible(51, false);
  EXPECT_FALSE(controls.IsVisible(51));
  EXPECT_TRUE(controls.IsVisible(50));  // visible in the template although the window is not shown

  controls.SetText(999, "x");
  EXPECT_EQ(controls.Text(999), "");
  EXPECT_EQ(controls.ListSelection(999), -1);
  EXPECT_FALSE(controls.IsEnabled(999));
}

// Text goes in and comes back as UTF-8, whatever the toolkit keeps it as.
inline void TextsKeepTheirCharacters(Controls& controls) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC 5 \xE2\x80\x93 \xF0\x9F\x96\xA8";  // Grüße € 5 – 🖨
  controls.SetText(50, text);
  EXPECT_EQ(controls.Text(50), text);
  controls.AddListEntry(21, text);
  EXPECT_EQ(controls.ListEntry(21, 0), text);
}

}  // namespace controls_cases
