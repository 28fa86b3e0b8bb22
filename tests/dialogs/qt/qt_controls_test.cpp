// Controls by id on widgets: where Qt's widgets behave differently from the interface's promises. The
// cases are shared with the other toolkits' forms (tests/dialogs/controls_cases.h).
#include "dialogs/qt/qt_controls.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include "dialogs/qt/qt_dialog.h"
#include "tests/dialogs/controls_cases.h"
#include "tests/support/qt_test_support.h"

namespace {

using namespace dialogs;
using namespace controls_cases;

class QtControlsTest : public ::testing::Test {
 protected:
  // The application exists before the first member widget is built.
  QApplication& app = testing_support::TestApplication();
  QtDialog dialog{ControlsFixture()};
  Controls& controls = dialog.ControlsById();
};

TEST_F(QtControlsTest, ListsKeepNoSelectionWhileFilledAndSortWhenAsked) {
  ListsKeepNoSelectionWhileFilledAndSortWhenAsked(controls);
}

TEST_F(QtControlsTest, RadioGroupsFollowTheTemplateAndCanBeCleared) {
  RadioGroupsFollowTheTemplateAndCanBeCleared(controls);
}

TEST_F(QtControlsTest, ProgressStepsWrapsAndClampsAsTheCommonControl) {
  ProgressStepsWrapAndClampAsTheCommonControl(controls);
  auto* bar = qobject_cast<QProgressBar*>(static_cast<QtControls&>(controls).Widget(40));
  EXPECT_EQ(bar->value(), 60);
}

TEST_F(QtControlsTest, TextsChecksAndStatesByIdAndUnknownIdsAreEmpty) {
  TextsChecksAndStatesByIdAndUnknownIdsAreEmpty(controls);
}

TEST_F(QtControlsTest, TextsKeepTheirCharacters) { TextsKeepTheirCharacters(controls); }

}  // namespace
