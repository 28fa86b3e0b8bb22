// Keys and closing of the configuration window, and its context menu.
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include "configurator/window/about_dialog.h"
#include "tests/configurator/window/window_fixture.h"

namespace {

using testing_support::ConfigWindowTest;

// Return and the keypad's Enter are separate Qt keys, so each control gets both. The OK command is
// sent once more without a key, because the window has to stay open for the command itself too.
TEST_F(ConfigWindowTest, EnterNeverClosesTheWindow) {
  OpenWindow();
  for (int id : {1000, 1070, 1011, 1054}) {  // edits, the typed list, a check box
    Control(id)->setFocus();
    // The key goes to the focused widget rather than to Control(id): in the editable list 1011 the
    // focus sits in the inner line edit.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(window->isVisible()) << id;
  }
  window->SendCommand(dialogs::IdOk);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ConfigWindowTest, EscExitTheCloseBoxAndTheMenusCloseEndTheWindow) {
  // The lambdas capture nothing and take the fixture, because OpenWindow replaces the window on
  // each pass.
  const std::function<void(ConfigWindowTest&)> ways[] = {
      [](ConfigWindowTest& t) { QTest::keyClick(t.Control(1000), Qt::Key_Escape); },
      [](ConfigWindowTest& t) { QTest::mouseClick(t.Control(2), Qt::LeftButton); },
      [](ConfigWindowTest& t) {
        t.Control(2)->setFocus();
        QTest::keyClick(t.Control(2), Qt::Key_Return);  // Enter on the focused EXIT button
      },
      [](ConfigWindowTest& t) { t.window->close(); },
      [](ConfigWindowTest& t) { t.window->SystemMenu()->actions().first()->trigger(); },
  };
  for (const auto& way : ways) {
    // A new window for each way: one already closed by the pass before would satisfy the
    // visibility check without the way doing anything.
    OpenWindow();
    way(*this);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), dialogs::IdCancel);
  }
}

TEST_F(ConfigWindowTest, ContextMenuOffersAboutLastAndItOpensTheAboutBox) {
  OpenWindow();
  const auto actions = window->SystemMenu()->actions();
  // Guards the index size() - 2 below.
  ASSERT_GE(actions.size(), 3);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.last()->text(), "&About kv5300_config_app...");
  QStringList texts;
  for (QAction* a : actions) texts << a->text();
  EXPECT_TRUE(texts.contains("Save settings as..."));
  EXPECT_TRUE(texts.contains("Load settings..."));

  QString title;
  int templateId = 0;
  QStringList labels;
  testing_support::OnNextModal(
      [&](QWidget* modal) {
        title = modal->windowTitle();
        // templateId stays 0 for any other dialog, and the wait below ends only when it changes.
        if (auto* about = dynamic_cast<AboutDialog*>(modal)) templateId = about->Template().id;
        for (auto* label : modal->findChildren<QLabel*>()) labels << label->text();
        QTest::keyClick(modal, Qt::Key_Return);  // OK is the default button
      },
      window.get());
  // Right-click on the background, then the menu's last item.
  QTimer::singleShot(0, [&] {
    // The timer fires only when an event loop turns, so it is queued before the right-click is
    // sent.
    window->SystemMenu()->actions().last()->trigger();
    // Triggering the action from code does not close the menu, so that is done here.
    window->SystemMenu()->close();
  });
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(window.get(), &rightClick);
  ASSERT_TRUE(testing_support::SpinUntil([&] { return templateId != 0; }));
  // The result is not checked here: a box still open after the wait fails the activeModalWidget
  // check below.
  testing_support::SpinUntil([] { return QApplication::activeModalWidget() == nullptr; }, 2000);

  EXPECT_EQ(title, "About kv5300_config_app");
  EXPECT_EQ(templateId, 100);
  EXPECT_TRUE(labels.contains("kv5300_config_app Version 1.0"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // OK closed it
  EXPECT_TRUE(window->isVisible());
}

}  // namespace
