// The built flash tool window offscreen: caption, size, tab order, ids, the hidden rows, the radio
// group as assistive technology sees it, the start state, the lists, the pictures and their pixels, Browse with its
// filters and the mode radios after it, and the status line.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <set>

#include "dialogs/qt/icon_sizes.h"
#include "flash_tool/handlers/browse_rows.h"
#include "flash_tool/window/isp_template.h"
#include "tests/flash_tool/window/isp_window_fixture.h"

namespace isp_window_test {
namespace {

using dialogs::ItemKind;

// Gives null for a null widget or one that is not a button. The callers use the result unchecked,
// so pass only ids of controls that are buttons.
QAbstractButton* Button(QWidget* widget) { return qobject_cast<QAbstractButton*>(widget); }

TEST_F(IspWindowTest, CaptionSizeAndItemsFollowTemplate102) {
  IspDialog& w = OpenWindow();
  const dialogs::DialogTemplate& t = w.Template();
  EXPECT_EQ(t.id, 102);
  EXPECT_EQ(w.windowTitle(), "KV5300_ISP (Factory Only)");
  // The size is 357 by 278 dialog units, converted with the window's own base units rather than
  // fixed in pixels, so the check does not depend on the font in use.
  EXPECT_EQ(w.width(), dialogs::HorizontalPixels(357, w.BaseUnits()));
  EXPECT_EQ(w.height(), dialogs::VerticalPixels(278, w.BaseUnits()));
  // Must hold before the loop below, which uses one index for both lists: widget i is the one
  // built from template item i.
  ASSERT_EQ(w.Items().size(), t.items.size());

  std::set<int> ids;
  for (std::size_t i = 0; i < t.items.size(); ++i) {
    const dialogs::DialogItem& item = t.items[i];
    // Items that carry UnaddressedId may share it, so they stay out of the check. Among the
    // others, an id used twice makes the insert report false.
    if (item.id != dialogs::UnaddressedId) {
      EXPECT_TRUE(ids.insert(item.id).second) << "id twice: " << item.id;
    }
    EXPECT_TRUE(w.rect().contains(w.Items()[i]->geometry())) << "item " << i << " outside the window";
  }
  // Every control the handlers address is in the window.
  for (int control : {1,    2,    1000, 1001, 1002, 1003, 1004, 1005, 1006, 1009, 1010, 1011, 1015, 1016, 1017, 1018,
                      1019, 1020, 1021, 1025, 1026, 1028, 1029, 1031, 1035, 1036, 1037, 1038, 1039, 1040, 1041}) {
    EXPECT_NE(Control(control), nullptr) << control;
  }
  // A few items in pixels from their dialog units; each edge converts on its own.
  const dialogs::DialogBaseUnits base = w.BaseUnits();
  // The size is the distance between two converted edges, not a converted width, since rounding
  // could make those differ by a pixel. For Load All, x 282 and width 61 give a right edge of 343
  // units; the pixel width is converted 343 minus converted 282.
  const auto pixels = [base](int x, int y, int width, int height) {
    const QPoint topLeft(dialogs::HorizontalPixels(x, base), dialogs::VerticalPixels(y, base));
    const QPoint end(dialogs::HorizontalPixels(x + width, base), dialogs::VerticalPixels(y + height, base));
    return QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
  };
  EXPECT_EQ(Control(id::LoadAll)->geometry(), pixels(282, 61, 61, 16));
  EXPECT_EQ(Control(id::Status)->geometry(), pixels(72, 250, 146, 16));
  EXPECT_EQ(Control(id::LogoMode)->geometry(), pixels(23, 126, 12, 16));
}

TEST_F(IspWindowTest, TabOrderIsTemplateOrder) {
  IspDialog& w = OpenWindow();
  std::vector<QWidget*> expected;
  for (QWidget* item : w.Items()) {
    // The focus policy does not depend on whether an item is hidden or disabled, so the hidden
    // rows count here too, as they do in Qt's focus chain.
    if (item->focusPolicy() & Qt::TabFocus) expected.push_back(item);
  }
  // Keeps the comparison from passing on a nearly empty list, and front() below needs at least one
  // element.
  ASSERT_GT(expected.size(), 10u);
  // The focus chain, from the first item, visits the template's focusable items in their order.
  std::vector<QWidget*> chain;
  // The chain also runs through widgets that are not template items, such as the window itself;
  // this set is used to leave them out.
  const std::set<QWidget*> focusable(expected.begin(), expected.end());
  QWidget* at = expected.front();
  // The chain is a ring, so the walk ends on returning to the first item; it starts there, hence
  // the test at the end. The size bound stops it once one item more than expected has been
  // collected, which already makes the comparison fail.
  do {
    if (focusable.count(at)) chain.push_back(at);
    at = at->nextInFocusChain();
  } while (at != expected.front() && chain.size() <= expected.size());
  EXPECT_EQ(chain, expected);
  // OK, the first control in tab order, has the focus at start.
  EXPECT_EQ(QApplication::focusWidget(), Control(id::Ok));
}

TEST_F(IspWindowTest, StartState) {
  OpenWindow();
  // Hidden for the window's whole life.
  for (int control : {1003, 1004, 1036, 1011, 1012, 1013, 1014, 1015, 1021, 1022, 1023, 1024, 1025}) {
    // Asks for the control's own hidden flag. The window is on screen by now, so the flag cannot
    // merely come from a parent not yet shown.
    EXPECT_TRUE(Control(control)->isHidden()) << control;
  }
  // Hiding a widget does not disable it in Qt, so this is a separate state to check.
  for (int control : {1003, 1004, 1036, 1021, 1025}) EXPECT_FALSE(Control(control)->isEnabled()) << control;
  // Header-file row off but Load All on; the logo rows off; the radios on and unselected.
  for (int control : {1035, 1037, 1001, 1009, 1010, 1018, 1019, 1020, 1005}) {
    EXPECT_FALSE(Control(control)->isEnabled()) << control;
  }
  for (int control : {1039, 1002, 1000, 1016, 1017, 1026, 1028, 1031, 1040, 1041, 1, 2}) {
    EXPECT_TRUE(Control(control)->isEnabled()) << control;
  }
  // Neither mode is selected until the user clicks one, so a test that needs a mode has to click
  // its radio first.
  EXPECT_FALSE(Button(Control(id::HeaderFileMode))->isChecked());
  EXPECT_FALSE(Button(Control(id::LogoMode))->isChecked());
  EXPECT_TRUE(qobject_cast<QLineEdit*>(Control(id::Status))->isReadOnly());
  for (int edit : {id::Firmware, id::Fonts, id::Headers}) EXPECT_EQ(Controls().Text(edit), "") << edit;

  // The library's version beside "DLL version", the program's beside "Program Version".
  EXPECT_EQ(Controls().Text(id::DllVersion), Kv5300Isp_Version()->text);
  // The label is looked for by its text among all items, so this literal has to change together
  // with the program's version.
  bool shownVersion = false;
  for (QWidget* item : window->Items()) {
    if (auto* label = qobject_cast<QLabel*>(item); label && label->text() == "1.05.2009.2") shownVersion = true;
  }
  EXPECT_TRUE(shownVersion);

  const std::vector<std::pair<int, std::vector<QString>>> lists = {{id::BaudRate, {"9600", "19200", "38400"}},
                                                                   {id::ComPort, {"1", "2", "3", "4"}},
                                                                   {id::Model, {"KV5310", "KV5320"}}};
  for (const auto& [list, entries] : lists) {
    auto* combo = qobject_cast<QComboBox*>(Control(list));
    ASSERT_NE(combo, nullptr) << list;
    EXPECT_TRUE(combo->isEditable()) << list;
    std::vector<QString> shown;
    shown.reserve(static_cast<std::size_t>(combo->count()));
    for (int i = 0; i < combo->count(); ++i) shown.push_back(combo->itemText(i));
    // Compares order as well as content, so an entry moved within its list fails too.
    EXPECT_EQ(shown, entries) << list;
  }
  // 38400 is the third entry, whereas Qt makes the first entry of a filled list current by itself.
  // The window therefore has to select this one explicitly; the port and the model start on their
  // first entries.
  EXPECT_EQ(qobject_cast<QComboBox*>(Control(id::BaudRate))->currentText(), "38400");
  EXPECT_EQ(qobject_cast<QComboBox*>(Control(id::ComPort))->currentText(), "1");
  EXPECT_EQ(qobject_cast<QComboBox*>(Control(id::Model))->currentText(), "KV5310");
}

TEST_F(IspWindowTest, RadioButtonsAreOneGroupOfTheirOwn) {
  OpenWindow();
  auto* headerFile = Button(Control(id::HeaderFileMode));
  auto* logo = Button(Control(id::LogoMode));
  // Clicks the button itself instead of sending its command, so that Qt's checking of the radio
  // and the route from its signal to the handler are both covered.
  logo->click();
  EXPECT_TRUE(logo->isChecked());
  EXPECT_FALSE(headerFile->isChecked());
  // The click reached the logo-mode handler.
  EXPECT_TRUE(Control(id::ConvertLogos)->isEnabled());
  EXPECT_FALSE(Control(id::LoadAll)->isEnabled());
  // The header-file row is off at start, so this click has to turn the Headers edit on for the
  // first time, besides undoing what logo mode did to Load All.
  headerFile->click();
  EXPECT_TRUE(headerFile->isChecked());
  EXPECT_FALSE(logo->isChecked());
  EXPECT_TRUE(Control(id::LoadAll)->isEnabled());
  EXPECT_TRUE(Control(id::Headers)->isEnabled());
  // A screen reader hears them as what they are.
  for (int radio : {id::HeaderFileMode, id::LogoMode}) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Control(radio));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << radio;
  }
}

TEST_F(IspWindowTest, TheStatusLineShowsTheBeginningOfALongTextAndAllOfItAsItsTooltip) {
  OpenWindow();
  auto* status = qobject_cast<QLineEdit*>(Control(id::Status));
  const std::string text = "Conversion failed - correct the logo files and convert again";
  // A precondition: a text that fitted would be wholly visible wherever the cursor stood. The
  // width includes the frame, so a text wider than this cannot fit inside it.
  ASSERT_GT(status->fontMetrics().horizontalAdvance(QString::fromStdString(text)), status->width());
  Controls().SetText(id::Status, text);
  // A line edit scrolls to keep its cursor in view, and setting a text leaves the cursor at the
  // end. Without moving it back to 0, the beginning of the message would be out of sight.
  EXPECT_EQ(status->cursorPosition(), 0);
  EXPECT_EQ(status->toolTip().toStdString(), text);
  EXPECT_EQ(Controls().Text(id::Status), text);
}

TEST_F(IspWindowTest, PicturesAreShown) {
  IspDialog& w = OpenWindow();
  EXPECT_FALSE(w.windowIcon().isNull());
  // Starts false so that a template without any picture item fails as well.
  bool banner = false;
  for (std::size_t i = 0; i < w.Template().items.size(); ++i) {
    if (w.Template().items[i].kind != ItemKind::Picture) continue;
    auto* label = qobject_cast<QLabel*>(w.Items()[i]);
    ASSERT_NE(label, nullptr);
    banner = !label->pixmap().isNull();
  }
  EXPECT_TRUE(banner);
}

// The pictures go into the program decoded at build time: they must show the pixels of their PNGs.
TEST_F(IspWindowTest, TheIconAndTheBannerShowThePixelsOfTheirPngs) {
  IspDialog& w = OpenWindow();
  const QIcon icon = w.windowIcon();
  const QString icons = QStringLiteral(KV5300_ISP_ICONS);
  QList<QSize> sizes;
  for (int size : dialogs::IconSizes) sizes.append(QSize(size, size));
  // The lists are compared in order, so the icon must offer its sizes in the order of IconSizes,
  // with none missing or added.
  EXPECT_EQ(icon.availableSizes(), sizes);
  for (int size : dialogs::IconSizes) {
    const QImage png(icons + QStringLiteral("/kv5300_isp_%1.png").arg(size));
    ASSERT_FALSE(png.isNull()) << size;
    // The PNG takes the same way through a pixmap as the icon, because images with equal pixels
    // but different formats compare as unequal.
    EXPECT_EQ(icon.pixmap(QSize(size, size)).toImage(), QPixmap::fromImage(png).toImage()) << size;
  }
  for (std::size_t i = 0; i < w.Template().items.size(); ++i) {
    if (w.Template().items[i].kind != ItemKind::Picture) continue;
    auto* label = qobject_cast<QLabel*>(w.Items()[i]);
    ASSERT_NE(label, nullptr);
    // The comparison is exact, so the window has to scale its banner with this same aspect and
    // smoothing mode. The target size is the label's, which follows the base units.
    const QPixmap banner = QPixmap(icons + QStringLiteral("/banner.png"))
                               .scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(label->pixmap().toImage(), banner.toImage());
  }
}

TEST_F(IspWindowTest, BrowseFillsItsRowAndTheModeRadiosAgreeWithTheControlsAfterIt) {
  OpenWindow();
  // Taken in this order by the Firmware Browse, the cancelled Logo1 Browse and the confirmed one.
  // A Browse added in between would shift the later answers.
  answers = {"/hex/firmware.hex", "", "/logos/FIRST.PRN"};
  Click(id::FirmwareBrowse);
  EXPECT_EQ(Controls().Text(id::Firmware), "/hex/firmware.hex");
  auto* firmware = qobject_cast<QLineEdit*>(Control(id::Firmware));
  // Unlike the status line, a path keeps its cursor at the end, so that the file name stays in
  // view when the path is too long.
  EXPECT_EQ(firmware->cursorPosition(), firmware->text().size());

  // Stays in the edit through all the mode changes below and is compared at the end, which shows
  // that switching modes and converting rows on and off never clears it.
  Controls().SetText(id::Headers, "/hex/headers.hex");
  Button(Control(id::LogoMode))->click();
  Controls().SetText(id::Logo1, "/logos/KEPT.PRN");
  Click(id::Logo1Browse);  // cancelled: changes nothing
  EXPECT_EQ(Controls().Text(id::Logo1), "/logos/KEPT.PRN");
  EXPECT_TRUE(Control(id::ConvertLogos)->isEnabled());
  Button(Control(id::HeaderFileMode))->click();
  EXPECT_TRUE(Control(id::Headers)->isEnabled());
  EXPECT_TRUE(Control(id::LoadAll)->isEnabled());
  EXPECT_FALSE(Control(id::ConvertLogos)->isEnabled());

  // A confirmed logo Browse, then back to header-file mode: the Headers row as it was.
  Button(Control(id::LogoMode))->click();
  Click(id::Logo1Browse);
  EXPECT_EQ(Controls().Text(id::Logo1), "/logos/FIRST.PRN");
  Button(Control(id::HeaderFileMode))->click();
  EXPECT_TRUE(Button(Control(id::HeaderFileMode))->isChecked());
  for (int control : {id::Headers, id::HeadersBrowse, id::LoadAll}) EXPECT_TRUE(Control(control)->isEnabled());
  for (int control : {id::Logo1, id::Logo1Browse, id::ConvertLogos}) EXPECT_FALSE(Control(control)->isEnabled());
  EXPECT_EQ(Controls().Text(id::Headers), "/hex/headers.hex");

  // Three, because the chooser records the filters before it answers, so the cancelled Browse
  // counts too.
  ASSERT_EQ(browsedFilters.size(), 3u);
  // Compares addresses: the chooser must be handed the shared filter list itself, and an equal
  // copy would fail.
  EXPECT_EQ(browsedFilters[0], &HexFilters);
  EXPECT_EQ(browsedFilters[1], &PrnFilters);
}

TEST_F(IspWindowTest, BrowseFiltersMatchEitherCaseAndAllMatchesEveryFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"a.hex", "B.HEX", "c.Hex", "d.prn", "E.PRN", "notes.txt"}) {
    QFile file(dir.filePath(name));
    // Opening for writing creates the file, empty; only the names matter here.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const auto shown = [&dir](const BrowseFilter& filter) {
    // As the window's file dialog matches them.
    return QDir(dir.path()).entryList({dialogs::CaseBlindPattern(filter.pattern)}, QDir::Files, QDir::Name);
  };
  EXPECT_STREQ(HexFilters[0].label, "*.HEX");
  // Sorting by name goes by character code, which puts capitals before small letters: B.HEX comes
  // before a.hex.
  EXPECT_EQ(shown(HexFilters[0]), (QStringList{"B.HEX", "a.hex", "c.Hex"}));
  EXPECT_STREQ(PrnFilters[0].label, "*.PRN");
  EXPECT_EQ(shown(PrnFilters[0]), (QStringList{"E.PRN", "d.prn"}));
  for (const auto* filters : {&HexFilters, &PrnFilters}) {
    ASSERT_EQ(filters->size(), 2u);
    EXPECT_STREQ((*filters)[1].label, "ALL");
    // All six files created above, including notes.txt, which neither of the other two patterns
    // lists.
    EXPECT_EQ(shown((*filters)[1]).size(), 6);
  }
}

}  // namespace
}  // namespace isp_window_test
