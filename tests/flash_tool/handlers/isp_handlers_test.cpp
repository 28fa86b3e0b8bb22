// The flash tool's commands on a panel: initialisation and the lists, Load All and what it hands the
// worker, one programming run at a time, the mode rules, Convert Logos' refusals, and closing.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flash_tool/handlers/isp_lists.h"
#include "isp/model_codes.h"
#include "tests/flash_tool/handlers/handlers_fixture.h"
#include "tests/flash_tool/logo/logo_test_support.h"

namespace handlers_test {
namespace {

using IspHandlersTest = HandlersTest;

// Copies a list in its display order, so that a wrong entry, a missing one and a wrong order all
// fail in one comparison.
std::vector<std::string> Entries(const dialogs::MemoryPanel& panel, int list) {
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(panel.ListCount(list)));
  for (int i = 0; i < panel.ListCount(list); ++i) entries.push_back(panel.ListEntry(list, i));
  return entries;
}

// The baud rate starts on its last entry, 38400, the other two lists on their first. Both jobs
// post to the same queue, which is why one loop can handle the ends of programming and conversion.
TEST_F(IspHandlersTest, InitialisationShowsTheLibraryVersionAndFillsTheLists) {
  EXPECT_EQ(panel.Text(id::DllVersion), "scripted 9.9");
  EXPECT_EQ(Entries(panel, id::BaudRate), (std::vector<std::string>{"9600", "19200", "38400"}));
  EXPECT_EQ(Entries(panel, id::ComPort), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Entries(panel, id::Model), (std::vector<std::string>{"KV5310", "KV5320"}));
  EXPECT_EQ(panel.ListSelection(id::BaudRate), 2);
  EXPECT_EQ(panel.ListSelection(id::ComPort), 0);
  EXPECT_EQ(panel.ListSelection(id::Model), 0);
  EXPECT_EQ(state.program.window, &window);
  EXPECT_EQ(state.logo.window, &window);
}

TEST_F(IspHandlersTest, ListSelectionsReachTheRun) {
  struct Case {
    int baudIndex, portIndex, modelIndex;
    std::int32_t baudRate, comPort, modelCode;
  };
  // Each row gives three list indexes and the values the library must receive, for example 0, 1, 1
  // for 9600 baud, port 2 and the KV5320. No selection means 38400, port 1 and the KV5310, the
  // same choice that the window starts with.
  const Case cases[] = {
      {-1, -1, -1, 38400, 1, isp::ModelKV5310},  // no selection anywhere
      {0, 1, 1, 9600, 2, isp::ModelKV5320},     {1, 2, 0, 19200, 3, isp::ModelKV5310},
      {2, 3, 1, 38400, 4, isp::ModelKV5320},    {0, 0, 0, 9600, 1, isp::ModelKV5310},
  };
  panel.SetText(id::Firmware, HexPath("firmware.hex"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.baudIndex) + " " + std::to_string(c.portIndex) + " " + std::to_string(c.modelIndex));
    panel.SetListSelection(id::BaudRate, c.baudIndex);
    panel.SetListSelection(id::ComPort, c.portIndex);
    panel.SetListSelection(id::Model, c.modelIndex);
    ASSERT_TRUE(OnLoadAll(panel, state));
    // The end must be handled before the next round, since Load All refuses while a run is alive.
    // It also makes the last recorded run the one of this round.
    ASSERT_TRUE(HandleUntilEnd());
    const ScriptedRun run = isp.Runs().back();
    EXPECT_EQ(run.baudRate, c.baudRate);
    EXPECT_EQ(run.comPort, c.comPort);
    EXPECT_EQ(run.modelCode, c.modelCode);
  }
  // Indexes past the lists' ends count as no selection.
  EXPECT_EQ(BaudRateFromIndex(3), 38400);
  // Four ports have the indexes 0 to 3, so 4 is the first one past the end; for the two models it
  // is 2.
  EXPECT_EQ(ComPortFromIndex(4), 1);
  EXPECT_EQ(ModelCodeFromIndex(2), isp::ModelKV5310);
}

// Takes one run from click to end: the button goes off and the status line changes at once, while
// the box, the final status and the enabled button come from handling the end message.
TEST_F(IspHandlersTest, LoadAllAtStartRunsTheFirmwareAlone) {
  const std::string firmware = HexPath("firmware.hex");
  panel.SetText(id::Firmware, firmware);
  ASSERT_TRUE(OnLoadAll(panel, state));
  EXPECT_FALSE(panel.IsEnabled(id::LoadAll));
  EXPECT_EQ(panel.Text(id::Status), "Connecting to printer ... please wait");
  // Nothing else is disabled by a run.
  for (int control : {id::Firmware, id::Fonts, id::FirmwareBrowse, id::BaudRate, id::HeaderFileMode, id::LogoMode}) {
    EXPECT_TRUE(panel.IsEnabled(control)) << control;
  }
  const auto end = HandleUntilEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->message, WM_JOB_DONE);
  // The empty Fonts and Headers rows are left out, not handed to the library as empty names.
  EXPECT_EQ(isp.Runs().back().files, std::vector<std::string>{firmware});
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Programming Complete"});
  EXPECT_EQ(panel.Text(id::Status), "Operation Complete");
  EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
  EXPECT_FALSE(state.program.worker.Alive()) << "joined when its end was handled";
}

TEST_F(IspHandlersTest, LoadAllCopiesPathsOf999CharactersAlsoFromTheDisabledHeaders) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows paths without the long-path prefix end at 260 characters: no such file can be made";
#endif
  // A file whose path is exactly 999 characters long: Load All reads it before the run.
  std::string folder = files.Path();
  // Each folder adds 200 characters, 199 and the separator, as long as room for a file name
  // remains. From a folder of 30 characters it grows to 830, and the name takes the other 169. The
  // name is always 1 to 200 characters long, within the usual limit of 255 for one name.
  while (folder.size() + 200 < 999) {
    folder += std::string(199, 'd') + "/";
    std::filesystem::create_directory(folder);
  }
  const std::string longest = isp_test::WriteFile(folder + std::string(999 - folder.size(), 'f'),
                                                  isp_test::HexText(0x2000, {1, 2, 3, 4}));
  ASSERT_EQ(longest.size(), 999u);
  panel.SetText(id::Firmware, longest);
  panel.SetText(id::Fonts, HexPath("fonts.hex"));
  panel.SetText(id::Headers, HexPath("headers.hex"));
  // The Headers row is disabled in the start state, yet its path must reach the run: Load All goes
  // by the text of a row, not by whether it is enabled.
  ASSERT_FALSE(panel.IsEnabled(id::Headers));
  ASSERT_TRUE(OnLoadAll(panel, state));
  ASSERT_TRUE(HandleUntilEnd());
  // The job holds the path as a C string, so a length of 999 shows that nothing was cut and that
  // the terminator follows directly.
  EXPECT_EQ(std::strlen(state.program.firmwarePath), 999u);
  EXPECT_EQ(isp.Runs().back().files,
            (std::vector<std::string>{longest, files.Path("fonts.hex"), files.Path("headers.hex")}));
}

TEST_F(IspHandlersTest, LoadAllRefusesAPathLongerThan999CharactersInsteadOfCuttingIt) {
  // Cut to 999 characters, this path would name another file that exists.
  const std::string tooLong = "/" + std::string(998, 'f') + "x";
  const std::pair<int, std::string> rows[] = {{id::Firmware, "Firmware"},
                                              {id::Fonts, "Fonts"},
                                              {id::Headers, "Headers"}};
  for (const auto& [edit, name] : rows) {
    SCOPED_TRACE(name);
    // The test does not create /hex/file.hex, and still the only box is the one about the length:
    // lengths are checked before any file is read.
    for (int row : {id::Firmware, id::Fonts, id::Headers}) panel.SetText(row, "/hex/file.hex");
    panel.SetText(edit, tooLong);
    boxes.boxes.clear();
    EXPECT_FALSE(OnLoadAll(panel, state));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"The " + name +
                                                      " path is longer than 999 characters; move the file to a "
                                                      "folder with a shorter path: " +
                                                      tooLong});
    EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
    EXPECT_FALSE(state.program.worker.Alive());
  }
  EXPECT_TRUE(isp.Runs().empty());
}

// A refusal for lack of files must leave the window ready for the next click: the button stays
// enabled, no worker exists and the library sees no run.
TEST_F(IspHandlersTest, LoadAllWithoutAPathAsksForFilesAndStartsNothing) {
  panel.SetText(id::Status, "Operation Complete");
  ASSERT_FALSE(OnLoadAll(panel, state));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Specify one or more files"});
  EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
  // The previous run's word does not stay beside the request.
  EXPECT_EQ(panel.Text(id::Status), "Specify one or more files");
  EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
  EXPECT_FALSE(state.program.worker.Alive());
  EXPECT_TRUE(isp.Runs().empty());
}

TEST_F(IspHandlersTest, LoadAllRefusesABadFileBeforeAnythingIsSent) {
  const std::string good = HexPath("good.hex");
  std::string checksum = isp_test::HexText(0x2000, {1, 2, 3, 4});
  checksum[checksum.find("\r\n", checksum.find("\r\n") + 2) - 1] ^= 1;  // line 2
  isp_test::WriteFile(files.Path("checksum.hex"), checksum);
  isp_test::WriteFile(files.Path("garbage.hex"), "garbage\n");
  struct Case {
    int row;
    std::string path;
    std::string said;  // the row, the path, the line and the reason
  };
  std::vector<Case> cases = {
      {id::Firmware, files.Path("garbage.hex"),
       "Firmware file " + files.Path("garbage.hex") + " line 1: a record must start with ':'"},
      {id::Fonts, files.Path("checksum.hex"), "Fonts file " + files.Path("checksum.hex") + " line 2: record checksum"},
      {id::Headers, files.Path(), "Headers file " + files.Path() + " is a folder, not a HEX file"},
  };
#ifndef _WIN32
  // A FIFO would hold the run on "Connecting..." with the port taken until someone writes to it.
  ASSERT_EQ(::mkfifo(files.Path("fifo.hex").c_str(), 0600), 0);
  cases.push_back(
      {id::Headers, files.Path("fifo.hex"), "Headers file " + files.Path("fifo.hex") + " is a FIFO, not a HEX file"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.boxes.clear();
    // The other two rows name a good file, so the box must blame the row under test, and one bad
    // file is enough to stop the whole run.
    for (int row : {id::Firmware, id::Fonts, id::Headers}) panel.SetText(row, row == c.row ? c.path : good);
    panel.SetText(id::Status, "Operation Complete");
    EXPECT_FALSE(OnLoadAll(panel, state));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
    // Only the beginning is compared, since more text follows the reason; the next check looks for
    // the closing sentence separately.
    EXPECT_EQ(boxes.boxes[0].text.rfind(c.said, 0), 0u) << boxes.boxes[0].text;
    EXPECT_NE(boxes.boxes[0].text.find("\nHEX file refused - nothing was erased or programmed"), std::string::npos)
        << boxes.boxes[0].text;
    EXPECT_EQ(panel.Text(id::Status), "HEX file refused - nothing was erased or programmed");
    EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
    // A flag left set here would make closing the window ask about a run that never started.
    EXPECT_FALSE(state.programmingRun);
    EXPECT_FALSE(state.program.worker.Alive());
  }
  EXPECT_TRUE(isp.Runs().empty()) << "no run connected";
}

TEST_F(IspHandlersTest, ClosingAsksFirstOnlyWhileAJobRuns) {
  EXPECT_TRUE(ConfirmIspClose(state));
  EXPECT_TRUE(boxes.boxes.empty()) << "without a job, closing asks nothing";

  struct Case {
    bool programming, converting;
    int answer;
    bool closes;
    const char* keep;
    const char* leave;
  };
  // Answer 0 keeps the job and the window, 1 closes. When both jobs run, the programming question
  // is the one asked, and there is still just one box.
  const Case cases[] = {
      {true, false, 0, false, "Keep programming", "Stop and close"},
      {true, false, 1, true, "Keep programming", "Stop and close"},
      {true, true, 0, false, "Keep programming", "Stop and close"},
      {false, true, 0, false, "Keep converting", "Close"},
      {false, true, 1, true, "Keep converting", "Close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keep) + " " + std::to_string(c.answer));
    boxes.boxes.clear();
    boxes.answer = c.answer;
    state.programmingRun = c.programming;
    state.conversionRun = c.converting;
    EXPECT_EQ(ConfirmIspClose(state), c.closes);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
    EXPECT_EQ(boxes.boxes[0].answers, (std::vector<std::string>{c.keep, c.leave}));
    // The warning about the half-written flash belongs to programming only; a conversion does not
    // touch the printer.
    if (c.programming) {
      EXPECT_NE(boxes.boxes[0].text.find("Programming is under way"), std::string::npos);
      EXPECT_NE(boxes.boxes[0].text.find("flash is left partly programmed"), std::string::npos);
      EXPECT_NE(boxes.boxes[0].text.find("programmed again before the printer will start"), std::string::npos);
    }
  }
  // The flags were set by hand with no worker behind them, so they are cleared before TearDown
  // waits for the workers.
  state.programmingRun = state.conversionRun = false;
}

TEST_F(IspHandlersTest, OneProgrammingRunAtATime) {
  // Holding the library before the start and then waiting until the worker is held there makes the
  // run certain to be alive for every check up to Release, whatever the threads' timing.
  isp.Hold();
  const std::string first = HexPath("first.hex");
  const std::string second = HexPath("second.hex");
  panel.SetText(id::Firmware, first);
  ASSERT_TRUE(OnLoadAll(panel, state));
  ASSERT_TRUE(isp.WaitUntilHeld(5000));

  // A second click (the button is disabled, but the command can still arrive) changes nothing but the
  // status line, least of all the running job.
  panel.SetText(id::Firmware, second);
  // Enabled by hand, to show that the refusal rests on the running job and not on the button's
  // state.
  panel.SetEnabled(id::LoadAll, true);
  EXPECT_FALSE(OnLoadAll(panel, state));
  EXPECT_EQ(panel.Text(id::Status), "Busy - the previous programming run has not ended yet");
  EXPECT_EQ(state.program.firmwarePath, first);
  EXPECT_TRUE(panel.IsEnabled(id::LoadAll)) << "left as it was, so a later click can start the run";
  // Back to what a run leaves, so that the next check can tell whether the header-file rule
  // enables the button.
  panel.SetEnabled(id::LoadAll, false);

  // The header-file rule enables the Headers row but not Load All while the run goes on.
  panel.SetCheckState(id::HeaderFileMode, 1);
  OnHeaderFileMode(panel, state);
  EXPECT_TRUE(panel.IsEnabled(id::Headers));
  EXPECT_FALSE(panel.IsEnabled(id::LoadAll));

  // A failure message enables Load All while the worker may still be disconnecting: the click waits
  // for the worker and is refused while it lives.
  OnJobFailed(panel, state, 0, -3);
  EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
  EXPECT_FALSE(OnLoadAll(panel, state));
  EXPECT_EQ(panel.Text(id::Status), "Busy - the previous programming run has not ended yet");
  // Two refused clicks have added no run: the library still knows only the first.
  EXPECT_EQ(isp.Runs().size(), 1u);

  isp.Release();
  ASSERT_TRUE(window.Take(5000));  // the first run's own end
  // The end message was taken from the queue without its handler, which would have joined the
  // worker, so the test joins it here. Until then Load All could still answer Busy.
  ASSERT_TRUE(state.program.worker.Join(5000));
  ASSERT_TRUE(OnLoadAll(panel, state));
  ASSERT_TRUE(HandleUntilEnd());
  ASSERT_EQ(isp.Runs().size(), 2u);
  // The row has held the second path since the refused click, and the new run reads it afresh.
  EXPECT_EQ(isp.Runs()[1].files, std::vector<std::string>{second});
}

TEST_F(IspHandlersTest, ModeRulesFollowTheStateTable) {
  // Enabled state of the groups: Headers row (1035, 1037), Load All, logo edits, logo Browse and
  // Convert Logos, radio buttons.
  struct Groups {
    // A group counts as enabled only when all the controls looked at are; a single disabled one
    // makes it false.
    bool headersRow, loadAll, logoEdits, logoButtons, radios;
  };
  const auto groups = [this] {
    return Groups{panel.IsEnabled(id::Headers) && panel.IsEnabled(id::HeadersBrowse), panel.IsEnabled(id::LoadAll),
                  panel.IsEnabled(id::Logo1) && panel.IsEnabled(id::Logo2) && panel.IsEnabled(id::Logo3) &&
                      panel.IsEnabled(1012),
                  panel.IsEnabled(id::Logo1Browse) && panel.IsEnabled(1022) && panel.IsEnabled(id::ConvertLogos),
                  panel.IsEnabled(id::HeaderFileMode) && panel.IsEnabled(id::LogoMode)};
  };
  // Sets both check marks, one on and the other off, before the handler runs, as a click on a pair
  // of radio buttons leaves them.
  const auto click = [this](int radio) {
    panel.SetCheckState(id::HeaderFileMode, radio == id::HeaderFileMode);
    panel.SetCheckState(id::LogoMode, radio == id::LogoMode);
    if (radio == id::HeaderFileMode) {
      OnHeaderFileMode(panel, state);
    } else {
      OnLogoMode(panel);
    }
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    Groups expected;
  };
  // The steps run in order on one panel, each from the state that the previous one left, so
  // reordering them changes what is tested. Load All and the Headers row go off in logo mode and
  // come back in header-file mode, while the logo controls do the opposite; the start state alone
  // has Load All on with the Headers row off.
  const Step steps[] = {
      {"start", [] {}, {false, true, false, false, true}},
      {"logo mode", [&] { click(id::LogoMode); }, {false, false, true, true, true}},
      {"header-file mode with logos converted", [&] { click(id::HeaderFileMode); }, {true, true, false, false, true}},
      {"logo mode again", [&] { click(id::LogoMode); }, {false, false, true, true, true}},
      // Also after logo files were chosen and not converted: the mark never disagrees with the controls.
      {"header-file mode with logos not converted",
       [&] {
         panel.SetText(id::Logo1, "/logos/NEW.PRN");
         click(id::HeaderFileMode);
       },
       {true, true, false, false, true}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const Groups g = groups();
    EXPECT_EQ(g.headersRow, step.expected.headersRow);
    EXPECT_EQ(g.loadAll, step.expected.loadAll);
    EXPECT_EQ(g.logoEdits, step.expected.logoEdits);
    EXPECT_EQ(g.logoButtons, step.expected.logoButtons);
    EXPECT_EQ(g.radios, step.expected.radios);
  }
  // Checked after all the steps: changing the mode enables and disables controls but must not
  // bring a hidden one into view.
  for (int hidden : {id::LoadFirmware, id::LoadFonts, id::LoadHeaders, 1011, 1015, 1021, 1025}) {
    EXPECT_FALSE(panel.IsVisible(hidden)) << hidden;
  }
}

// The whole path from a logo to the printer: the handled end of the conversion prepares the
// window, so Load All works right after it without another click or edit.
TEST_F(IspHandlersTest, ConversionThenProgrammingOfLogoHex) {
  logo_test::TempDir dir;
  logo_test::WriteFile(dir.Path("FIRST.PRN"), logo_test::Filler(40));
  panel.SetCheckState(id::LogoMode, 1);
  OnLogoMode(panel);
  panel.SetText(id::Logo1, dir.Path("FIRST.PRN"));
  ASSERT_TRUE(OnConvertLogos(panel, state));
  // The mode cannot be switched while the conversion runs; the loop below finds the radio buttons
  // enabled again after the end.
  EXPECT_FALSE(panel.IsEnabled(id::HeaderFileMode));

  const auto end = HandleUntilEnd();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->wParam, JobDoneConversion) << state.logo.errorText;
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Conversion Complete"});
  EXPECT_TRUE(outcome.completed);
  // The outcome, the Headers row and the file on disk must all name the same LOGO.HEX, the one in
  // Logo 1's folder.
  EXPECT_EQ(outcome.logoHexPath, dir.Path("LOGO.HEX"));
  EXPECT_EQ(panel.Text(id::Headers), dir.Path("LOGO.HEX"));
  // The end of the conversion has switched back to header-file mode by itself, which puts Load All
  // on and Convert Logos off.
  EXPECT_EQ(panel.CheckState(id::HeaderFileMode), 1);
  for (int control : {id::Headers, id::HeadersBrowse, id::LoadAll, id::HeaderFileMode, id::LogoMode}) {
    EXPECT_TRUE(panel.IsEnabled(control)) << control;
  }
  EXPECT_FALSE(panel.IsEnabled(id::ConvertLogos));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("LOGO.HEX")));

  ASSERT_TRUE(OnLoadAll(panel, state));
  ASSERT_TRUE(HandleUntilEnd());
  // Firmware and Fonts are empty, so the converted file is the only one programmed.
  EXPECT_EQ(isp.Runs().back().files, std::vector<std::string>{dir.Path("LOGO.HEX")});
}

TEST_F(IspHandlersTest, ConvertLogosIsRefusedWhileTheRunningJobProgramsItsLogoHex) {
  logo_test::TempDir dir;
  logo_test::TempDir other;
  // Both folders get the same logo, so the folder alone decides whether a conversion is refused.
  for (const auto* d : {&dir, &other}) logo_test::WriteFile(d->Path("FIRST.PRN"), logo_test::Filler(40));
  // Known content for the file being programmed; reading it back after the refusal shows that the
  // conversion did not write to it.
  const std::string oldImage = isp_test::HexText(0x28000, {'o', 'l', 'd'});
  isp_test::WriteFile(dir.Path("LOGO.HEX"), oldImage);
  isp.Hold();
  // The Headers path as typed, through a detour: the same file all the same.
  panel.SetText(id::Headers, dir.Path() + "./LOGO.HEX");
  ASSERT_TRUE(OnLoadAll(panel, state));
  ASSERT_TRUE(isp.WaitUntilHeld(5000));

  panel.SetCheckState(id::LogoMode, 1);
  OnLogoMode(panel);
  panel.SetText(id::Logo1, dir.Path("FIRST.PRN"));
  // Taken after the switch to logo mode and the new path, so the comparison covers only what the
  // refused command does.
  const int changes = panel.ChangeCount();
  EXPECT_FALSE(OnConvertLogos(panel, state));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(dir.Path("LOGO.HEX") + " is being programmed"), std::string::npos)
      << boxes.boxes[0].text;
  EXPECT_EQ(panel.ChangeCount(), changes);
  EXPECT_EQ(logo_test::ReadText(dir.Path("LOGO.HEX")), oldImage);

  // Logos of another folder write another LOGO.HEX: allowed, and Load All stays off for the run.
  panel.SetText(id::Logo1, other.Path("FIRST.PRN"));
  ASSERT_TRUE(OnConvertLogos(panel, state));
  // The programming run is held inside the library, so the next message is the conversion's end.
  // It is handed to OnJobDone by hand because the test goes on while the run is alive.
  const auto converted = window.Take(5000);
  ASSERT_TRUE(converted);
  OnJobDone(panel, state, converted->wParam);
  EXPECT_EQ(converted->wParam, JobDoneConversion);
  // The same end does enable Load All when nothing is being programmed; here it must leave the
  // button to the run's own end.
  EXPECT_FALSE(panel.IsEnabled(id::LoadAll));

  isp.Release();
  // With the library released, this end is the programming run's, and handling it enables the
  // button.
  ASSERT_TRUE(HandleUntilEnd());
  EXPECT_TRUE(panel.IsEnabled(id::LoadAll));
  // Once the run has ended the first folder converts too.
  panel.SetCheckState(id::LogoMode, 1);
  OnLogoMode(panel);
  panel.SetText(id::Logo1, dir.Path("FIRST.PRN"));
  EXPECT_TRUE(OnConvertLogos(panel, state));
  // Both temporary folders go away when the body returns, which is before TearDown waits for the
  // workers, so the conversion's end is awaited here.
  ASSERT_TRUE(HandleUntilEnd());
}

TEST_F(IspHandlersTest, ConvertLogosRefusesALogoHexPathLongerThan999Characters) {
  struct Case {
    std::size_t folderLength;  // of the folder path, trailing '/' included
    bool refused;
  };
  // "LOGO.HEX" adds 8 characters.
  for (const Case& c : {Case{991, false}, Case{992, true}}) {
    // The two separators count towards the length, hence the 2 taken off.
    const std::string folder = "/" + std::string(c.folderLength - 2, 'd') + "/";
    // A.PRN adds 5, so the Logo 1 path has 996 or 997 characters and passes its own limit: only
    // the path of the output can be the reason for the refusal.
    panel.SetText(id::Logo1, folder + "A.PRN");
    boxes.boxes.clear();
    const int changes = panel.ChangeCount();
    const bool started = OnConvertLogos(panel, state);
    EXPECT_EQ(started, !c.refused) << c.folderLength;
    if (c.refused) {
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_NE(boxes.boxes[0].text.find("longer than 999 characters"), std::string::npos) << boxes.boxes[0].text;
      EXPECT_EQ(panel.ChangeCount(), changes);
    } else {
      EXPECT_EQ(panel.Text(id::Headers).size(), 999u);
      ASSERT_TRUE(HandleUntilEnd());  // fails: the folder does not exist
    }
  }
}

TEST_F(IspHandlersTest, ClosingDuringARunCancelsItAndWaitsForTheWorker) {
  isp.Hold();
  panel.SetText(id::Firmware, HexPath("firmware.hex"));
  ASSERT_TRUE(OnLoadAll(panel, state));
  ASSERT_TRUE(isp.WaitUntilHeld(5000));

  // True means that there was a run to cancel, and the caller then has to wait for its worker; the
  // idle case at the end gives false.
  EXPECT_TRUE(CancelIspRunsForClose(panel, state));
  EXPECT_EQ(panel.Text(id::Status), "Cancelling ...");
  EXPECT_EQ(isp.Cancels(), 1);
  // The test never calls Release before this wait, so the cancel alone has to free the call that
  // is held in the library.
  EXPECT_TRUE(WaitForIspWorkers(state, 5000));
  EXPECT_FALSE(state.program.worker.Alive());
  // Everything the worker posted was posted before the join.
  const auto failed = window.TryTake();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, WM_JOB_FAILED);
  // Status -20 is the one whose text in the failure table is Cancelled, so a cancelled run ends as
  // a failure and not as done.
  EXPECT_EQ(failed->lParam, -20);
  // One run posts one end, also when it is cancelled.
  EXPECT_FALSE(window.TryTake());

  // Without a run, closing has nothing to cancel or wait for.
  panel.SetText(id::Status, "idle");
  EXPECT_FALSE(CancelIspRunsForClose(panel, state));
  EXPECT_EQ(panel.Text(id::Status), "idle");
  // Still the one cancel from before: the idle call neither reached the library nor touched the
  // status line.
  EXPECT_EQ(isp.Cancels(), 1);
}

}  // namespace
}  // namespace handlers_test
