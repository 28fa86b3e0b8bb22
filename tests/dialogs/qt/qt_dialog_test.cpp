// The dialog window: keys, close box, context menu, clicks, one command at a time, posted messages, and
// its native window destroyed by another client.
#include "dialogs/qt/qt_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "dialogs/qt/qt_message_boxes.h"
#include "tests/support/qt_test_support.h"

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#endif

namespace {

using namespace dialogs;
using namespace ItemStyle;

constexpr int EditId = 100;
constexpr int ButtonId = 101;
constexpr int OtherButtonId = 102;

DialogTemplate Fixture(bool withDefaultButton) {
  DialogTemplate t;
  t.caption = "fixture";
  t.width = 160;
  t.height = 80;
  t.fontName = "MS Sans Serif";
  t.items = {
      {EditId, ItemKind::Edit, "", {5, 5, 60, 12}, Visible | TabStop | Border},
      {ButtonId,
       ItemKind::PushButton,
       "Go",
       {5, 25, 50, 14},
       Visible | TabStop | (withDefaultButton ? DefaultButton : 0u)},
      {OtherButtonId, ItemKind::PushButton, "Other", {60, 25, 50, 14}, Visible | TabStop},
      {IdCancel, ItemKind::PushButton, "EXIT", {100, 60, 50, 14}, Visible | TabStop},
  };
  return t;
}

class QtDialogTest : public ::testing::Test {
 protected:
  QtDialogTest() { testing_support::TestApplication(); }

  // Shows the dialog and records every command that reaches its table.
  void Open(QtDialog& dialog) {
    for (int id : {IdOk, ButtonId, OtherButtonId}) {
      dialog.Commands().OnClick(id, [this, id] { commands.push_back(id); });
    }
    dialog.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  std::vector<int> commands;
};

// The dialog font is measured when the window is first built or shown, not by its constructor (so a
// start-up box comes first); the window is then as large as its template in that font, and stays so.
TEST_F(QtDialogTest, AShownWindowIsItsTemplateSizeInTheDialogFont) {
  const DialogTemplate t = Fixture(false);
  const DialogBaseUnits base = MeasureBaseUnits(DialogFont(t));
  const QSize expected(HorizontalPixels(t.width, base), VerticalPixels(t.height, base));
  QtDialog shown(t);
  shown.show();
  EXPECT_EQ(shown.size(), expected);
  EXPECT_EQ(shown.minimumSize(), expected);
  EXPECT_EQ(shown.maximumSize(), expected);
  QtDialog asked(t);
  EXPECT_EQ(asked.BaseUnits().x, base.x);
  EXPECT_EQ(asked.size(), expected);
}

TEST_F(QtDialogTest, EnterGoesToTheFocusedButtonElseTheDefaultButtonElseIdOne) {
  struct Case {
    bool defaultButton;
    int focusedItem;  // index in the template
    int expected;
  } cases[] = {
      {false, 0, IdOk},           // focus in an edit, no default button: id 1
      {true, 0, ButtonId},        // the default button's id
      {false, 2, OtherButtonId},  // a focused push button takes Enter for itself
      {true, 2, OtherButtonId},
  };
  for (const Case& c : cases) {
    commands.clear();
    QtDialog dialog(Fixture(c.defaultButton));
    Open(dialog);
    dialog.Items()[c.focusedItem]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(commands, (std::vector<int>{c.expected, c.expected})) << c.defaultButton << " " << c.focusedItem;
    EXPECT_TRUE(dialog.isVisible());  // id 1 is bound here, so Enter never ends the dialog
  }
}

TEST_F(QtDialogTest, EscTheCloseBoxAndTheExitButtonEndTheDialogWithIdTwo) {
  const std::function<void(QtDialog&)> ways[] = {
      [](QtDialog& d) { QTest::keyClick(d.Items()[0], Qt::Key_Escape); }, [](QtDialog& d) { d.close(); },
      [](QtDialog& d) { QTest::mouseClick(d.Items()[3], Qt::LeftButton); },
      [](QtDialog& d) { d.SystemMenu()->actions().first()->trigger(); },  // the menu's Close
  };
  for (const auto& way : ways) {
    QtDialog dialog(Fixture(false));
    Open(dialog);
    way(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), IdCancel);
  }
}

TEST_F(QtDialogTest, UnboundIdOneEndsTheDialogAndABoundIdTwoKeepsItOpen) {
  QtDialog ok(Fixture(false));
  ok.InitDialog();
  ok.show();
  QTest::keyClick(ok.Items()[0], Qt::Key_Return);
  EXPECT_FALSE(ok.isVisible());
  EXPECT_EQ(ok.result(), IdOk);

  QtDialog stays(Fixture(false));
  int cancels = 0;
  stays.Commands().OnClick(IdCancel, [&] { ++cancels; });
  stays.InitDialog();
  stays.show();
  stays.close();
  EXPECT_TRUE(stays.isVisible());
  EXPECT_EQ(cancels, 1);
}

TEST_F(QtDialogTest, ContextMenuOnTheBackgroundHoldsCloseThenTheAddedItems) {
  QtDialog dialog(Fixture(false));
  std::vector<WParam> sysCommands;
  dialog.Commands().OnMessage(WmSysCommand, [&](WParam w, LParam) { sysCommands.push_back(w); });
  dialog.AddSystemMenuItem(0x0010, "&About fixture...");
  Open(dialog);

  const auto actions = dialog.SystemMenu()->actions();
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[2]->text(), "&About fixture...");

  // Right-click on the background pops the menu up; choosing the item sends its system command.
  bool shown = false;
  QTimer::singleShot(0, [&] {
    shown = QApplication::activePopupWidget() == dialog.SystemMenu();
    dialog.SystemMenu()->actions()[2]->trigger();
    dialog.SystemMenu()->close();
  });
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 100), dialog.mapToGlobal(QPoint(300, 100)));
  QApplication::sendEvent(&dialog, &rightClick);
  ASSERT_TRUE(testing_support::SpinUntil([&] { return !sysCommands.empty(); }));
  EXPECT_TRUE(shown);
  EXPECT_EQ(sysCommands, (std::vector<WParam>{0x0010}));
}

TEST_F(QtDialogTest, CommandsThatArriveWhileAHandlerRunsAreDropped) {
  QtDialog dialog(Fixture(false));
  Open(dialog);
  dialog.Commands().OnClick(ButtonId, [&] {
    commands.push_back(ButtonId);
    dialog.SendCommand(OtherButtonId);
    QTest::mouseClick(dialog.Items()[2], Qt::LeftButton);
  });
  QTest::mouseClick(dialog.Items()[1], Qt::LeftButton);
  EXPECT_EQ(commands, (std::vector<int>{ButtonId}));
  dialog.SendCommand(OtherButtonId);
  EXPECT_EQ(commands, (std::vector<int>{ButtonId, OtherButtonId}));
}

TEST_F(QtDialogTest, PostedMessagesArriveInOrderOnTheWindowThreadAndStopWithTheWindow) {
  constexpr std::uint32_t Message = WmUser + 258;
  constexpr int Count = 200;
  auto dialog = std::make_unique<QtDialog>(Fixture(false));
  std::vector<WParam> received;
  const auto windowThread = std::this_thread::get_id();
  bool allOnWindowThread = true;
  dialog->Commands().OnMessage(Message, [&](WParam w, LParam) {
    received.push_back(w);
    allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
  });
  QtWindowHandle& handle = dialog->Handle();
  std::thread poster([&] {
    for (int i = 0; i < Count; ++i) handle.Post(Message, static_cast<WParam>(i), 0);
  });
  poster.join();
  ASSERT_TRUE(testing_support::SpinUntil([&] { return received.size() == Count; }));
  for (int i = 0; i < Count; ++i) ASSERT_EQ(received[i], static_cast<WParam>(i));
  EXPECT_TRUE(allOnWindowThread);

  // Still queued when the window goes: dropped with it, never delivered.
  handle.Post(Message, 1000, 0);
  dialog.reset();
  QApplication::processEvents();
  EXPECT_EQ(received.size(), static_cast<size_t>(Count));
}

#if __has_include(<xcb/xcb.h>)
// What the X server sends when another client destroys `window`, handed to the application's native
// event filters as the xcb platform hands them its events.
void DestroyNotifyFromAnotherClient(WId window) {
  xcb_destroy_notify_event_t event{};
  event.response_type = XCB_DESTROY_NOTIFY;
  event.event = event.window = static_cast<xcb_window_t>(window);
  qintptr result = 0;
  QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
}

TEST_F(QtDialogTest, AWindowDestroyedByAnotherClientEndsTheDialogAndDismissesItsBoxes) {
  QtDialog dialog(Fixture(false));
  Open(dialog);
  bool destroyedSeen = false;
  QtMessageBoxes boxes(&dialog);
  // A box is open when it happens: it goes too, or the program would live on with nothing but it.
  testing_support::OnNextModal(
      [&](QWidget*) {
        DestroyNotifyFromAnotherClient(dialog.winId() + 1);  // someone else's window
        EXPECT_FALSE(dialog.WindowDestroyed());
        DestroyNotifyFromAnotherClient(dialog.winId());
        destroyedSeen = dialog.WindowDestroyed();
      },
      &dialog);
  boxes.Show(BoxKind::Window, "open", "caption", BoxIcon::None);
  EXPECT_TRUE(destroyedSeen);
  ASSERT_TRUE(testing_support::SpinUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), IdCancel);
  EXPECT_TRUE(commands.empty()) << "ended without going through the command table";
}
#endif

// An editable list tells the window of text the user types, as Windows does with CBN_EDITCHANGE; text
// the program sets, and a list without a field, send nothing.
TEST_F(QtDialogTest, AnEditableListSendsEditChangeForTypedTextOnly) {
  constexpr int FieldListId = 103;
  constexpr int PlainListId = 104;
  DialogTemplate shape = Fixture(false);
  shape.items.push_back({FieldListId, ItemKind::ComboDropDown, "", {5, 45, 60, 60}, Visible | TabStop});
  shape.items.push_back({PlainListId, ItemKind::ComboDropDownList, "", {70, 45, 60, 60}, Visible | TabStop});
  QtDialog dialog(shape);
  std::vector<std::string> changes;
  for (int id : {FieldListId, PlainListId})
    dialog.Commands().OnNotification(id, CbnEditChange, [&, id] {
      changes.push_back(std::to_string(id) + " " + dialog.ControlsById().Text(id));
    });
  Open(dialog);
  dialog.ControlsById().AddListEntry(FieldListId, "Standard");
  dialog.ControlsById().SetText(FieldListId, "set");
  dialog.ControlsById().SetListSelection(FieldListId, 0);
  auto* field = dialog.ControlsById().Widget(FieldListId)->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, "ab");
  EXPECT_EQ(changes, (std::vector<std::string>{"103 Standarda", "103 Standardab"}));
}

}  // namespace
