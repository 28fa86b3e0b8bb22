// Message boxes on Qt: caption, text, icon and owner, application-modal, and the window's handlers
// stay out of reach while a box is open although posted messages still arrive.
#include "dialogs/qt/qt_message_boxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "dialogs/qt/qt_dialog.h"
#include "tests/support/qt_test_support.h"

namespace {

using namespace dialogs;
using namespace ItemStyle;

// A copy of what a box showed while it was open, so the expectations can run after Show has
// returned. Modality and owner start at values that no case expects, so a callback that never ran
// fails the test.
struct SeenBox {
  QString caption, text, objectName;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* owner = nullptr;
};

TEST(QtMessageBoxes, ShowsEachKindWithItsCaptionIconAndOwner) {
  testing_support::TestApplication();
  DialogTemplate t{0, "owner", 100, 50, "MS Sans Serif", 8, {}};
  QtDialog owner(t);
  owner.show();
  QtMessageBoxes boxes(&owner);
  // The Application case passes "ignored" as its caption and must show this title instead; the
  // Window cases show the caption they pass.
  SetApplicationTitle("kv5300_config_app");

  struct Case {
    BoxKind kind;
    const char* caption;
    BoxIcon icon;
    const char* expectedCaption;
    QMessageBox::Icon expectedIcon;
  } cases[] = {
      {BoxKind::Window, "WM_DEVICECHANGE", BoxIcon::Information, "WM_DEVICECHANGE", QMessageBox::Information},
      {BoxKind::Window, "Caption", BoxIcon::None, "Caption", QMessageBox::NoIcon},
      {BoxKind::Application, "ignored", BoxIcon::Exclamation, "kv5300_config_app", QMessageBox::Warning},
  };
  for (const Case& c : cases) {
    SeenBox seen;
    // Armed before Show, which blocks until the box is dismissed: the callback runs inside that
    // call and has to press OK itself. The fields are read before the click that closes the box.
    testing_support::OnNextModal(
        [&seen](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          seen = {box->windowTitle(), box->text(),           box->objectName(),
                  box->icon(),        box->windowModality(), box->parentWidget()};
          box->button(QMessageBox::Ok)->click();
        },
        &owner);
    // The text holds characters that rich text treats as markup. It must come back exactly as
    // passed, so escaping it on the way would fail here.
    boxes.Show(c.kind, "<5a> & text", c.caption, c.icon);  // returns when the box is dismissed
    EXPECT_EQ(seen.caption, c.expectedCaption);
    EXPECT_EQ(seen.text, "<5a> & text");
    EXPECT_EQ(seen.icon, c.expectedIcon);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(seen.owner, &owner);
  }
}

TEST(QtMessageBoxes, WhileABoxIsOpenClicksAreBlockedAndPostedMessagesArrive) {
  testing_support::TestApplication();
  DialogTemplate t{0,
                   "owner",
                   160,
                   60,
                   "MS Sans Serif",
                   8,
                   {{10, ItemKind::PushButton, "First", {5, 5, 50, 14}, Visible | TabStop},
                    {11, ItemKind::PushButton, "Second", {60, 5, 50, 14}, Visible | TabStop}}};
  QtDialog dialog(t);
  QtMessageBoxes boxes(&dialog);
  // ShowWindowBox takes no boxes object, so the one it uses is installed here.
  InstallMessageBoxes(&boxes);
  std::vector<std::string> calls;
  constexpr std::uint32_t Posted = WmUser + 1;
  dialog.Commands().OnMessage(Posted, [&](WParam, LParam) { calls.push_back("posted"); });
  dialog.Commands().OnClick(11, [&] { calls.push_back("second"); });
  dialog.Commands().OnClick(10, [&] {
    calls.push_back("first");
    // Posted before the box opens, while the handler of button 10 still has to return, so the
    // box's own loop has to deliver it. The wait below ends when calls holds "first" and "posted",
    // size 2.
    dialog.Handle().Post(Posted, 0, 0);
    testing_support::OnNextModal(
        [&](QWidget* box) {
          // Give the posted message its turn inside the box's loop, then try the other button.
          testing_support::SpinUntil([&] { return calls.size() == 2; }, 2000);
          // The handler of button 10 is still running, so this click meets a window that is
          // blocked by the modal box and that also drops commands while a handler runs. Either way
          // "second" must not appear.
          QTest::mouseClick(dialog.Items()[1], Qt::LeftButton);
          static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        },
        &dialog);
    ShowWindowBox("fatal write error", "Caption");
    calls.push_back("first done");
  });
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // Returns once the handler has finished, box included, so calls is complete when it is compared.
  QTest::mouseClick(dialog.Items()[0], Qt::LeftButton);
  // boxes is a local of this test, so its pointer is withdrawn before it goes out of scope.
  InstallMessageBoxes(nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "posted", "first done"}));
}

}  // namespace

namespace {

// Ask returns the position of the chosen answer in the list passed to it: "Keep programming" is 0
// and "Stop and close" is 1. Enter and Esc both give 0, so dismissing the box by key never picks
// the second answer.
TEST(QtMessageBoxes, AQuestionReturnsTheAnswerChosenAndEnterAndEscChooseTheFirst) {
  testing_support::TestApplication();
  DialogTemplate t{0, "owner", 100, 50, "MS Sans Serif", 8, {}};
  QtDialog owner(t);
  owner.show();
  QtMessageBoxes boxes(&owner);
  struct Case {
    const char* how;
    std::function<void(QMessageBox*)> answer;
    int expected;
  };
  // Finds the button by its label, because the order of buttons() need not be the order in which
  // the answers were passed.
  const auto clickText = [](const char* text) {
    return [text](QMessageBox* box) {
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) button->click();
      }
    };
  };
  const Case cases[] = {
      {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 0},
      {"Esc", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 0},
      {"click on the second", clickText("Stop and close"), 1},
      {"click on the first", clickText("Keep programming"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QStringList buttons;
    QString caption;
    testing_support::OnNextModal(
        [&](QWidget* modal) {
          auto* box = qobject_cast<QMessageBox*>(modal);
          ASSERT_NE(box, nullptr);
          // Caption and labels are collected first, since answering closes the box.
          caption = box->windowTitle();
          for (QAbstractButton* button : box->buttons()) buttons << button->text();
          c.answer(box);
        },
        &owner);
    EXPECT_EQ(boxes.Ask("Programming is under way.", "KV5300_ISP", BoxIcon::Exclamation,
                        {"Keep programming", "Stop and close"}),
              c.expected);
    EXPECT_EQ(caption, "KV5300_ISP");
    // Sorted so that the platform's button layout does not matter; the expected list is already in
    // alphabetical order.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Keep programming", "Stop and close"}));
  }
}

}  // namespace

namespace {

// Where a box comes up: on its owner once the owner is shown; on the screen, where the owner will be
// placed, while it is not (a start-up box), whatever the owner's size.
TEST(QtMessageBoxes, ABoxIsCentredOnAShownOwnerAndOnTheScreenWhileTheOwnerIsHidden) {
  testing_support::TestApplication();
  DialogTemplate t{0, "owner", 300, 200, "MS Sans Serif", 8, {}};
  QtDialog owner(t);
  QtMessageBoxes boxes(&owner);
  // Opens a box, notes its centre and dismisses it. Show returns after the callback has run, so
  // centre is filled by then and the reference to it is still valid.
  const auto centreOfNextBox = [&] {
    QPoint centre;
    testing_support::OnNextModal(
        [&centre](QWidget* modal) {
          centre = modal->geometry().center();
          static_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        },
        &owner);
    boxes.Show(BoxKind::Window, "text", "caption", BoxIcon::Information);
    return centre;
  };
  const QPoint screen = owner.screen()->availableGeometry().center();
  // Centres of rectangles of odd and even sides differ by a pixel on each axis.
  const auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1; };

  // Measured before the owner is shown, as showing it changes where the next box belongs.
  const QPoint overHidden = centreOfNextBox();
  EXPECT_TRUE(near(overHidden, screen)) << overHidden.x() << "," << overHidden.y();

  // Moved towards a corner so that the owner's centre and the screen's are far apart.
  owner.move(20, 30);
  owner.show();
  const QPoint overShown = centreOfNextBox();
  // Read back from the window, not worked out from (20, 30), because the window system may place
  // it elsewhere.
  const QPoint ownerCentre = owner.geometry().center();
  EXPECT_TRUE(near(overShown, ownerCentre)) << overShown.x() << "," << overShown.y();
  // Guards the check above: near accepts 1 pixel per axis, a sum of 2 at most, so a distance over
  // 20 proves that the box followed its owner and did not stay at the screen's centre.
  EXPECT_GT((overShown - screen).manhattanLength(), 20) << "the owner sits away from the screen's centre";
}

}  // namespace
