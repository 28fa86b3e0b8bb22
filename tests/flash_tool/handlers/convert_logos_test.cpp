// Convert Logos' steps on an in-memory panel: the two refusals, the LOGO.HEX path, the window changes, the
// filled job, the model code, a worker that cannot start, and a whole conversion on the worker thread.
#include "flash_tool/handlers/convert_logos.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "dialogs/memory_panel.h"
#include "dialogs/posting.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "flash_tool/logo/logo_worker.h"
#include "isp/model_codes.h"
#include "tests/flash_tool/logo/logo_test_support.h"
#include "tests/support/recording_boxes.h"

namespace {

// The box that refuses a row's path of more than 999 characters.
std::string PathTooLongBox(const std::string& row, const std::string& path) {
  return "The " + row + " path is longer than 999 characters; move the file to a folder with a shorter path: " + path;
}

namespace id = IspControlId;

// The jobs handed to RecordStart, in order. It outlives the single test, so SetUp empties it.
std::vector<LogoJob*> started;

// Takes the worker's place without running anything: the job stays as it was handed over and no
// end message is posted.
bool RecordStart(LogoJob* job) {
  started.push_back(job);
  return true;
}

// Fails as a thread that cannot be created does, with the reason in errno.
bool RefuseStart(LogoJob*) {
  errno = EAGAIN;
  return false;
}

// Every test begins with two models, the first one selected, an old Headers path to be replaced,
// and a job that posts to the fixture's own queue.
class ConvertLogosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    started.clear();
    job.window = &window;
    panel.AddListEntry(id::Model, "KV5310");
    panel.AddListEntry(id::Model, "KV5320");
    panel.SetListSelection(id::Model, 0);
    panel.SetText(id::Headers, "/old/HEADERS.HEX");
  }
  dialogs::MemoryPanel panel;
  dialogs::MessageQueue window;
  LogoJob job;
  testing_support::RecordingBoxes boxes;
};

// Logo 2 holds a full path in both cases, so the refusal comes from Logo 1 alone, and the still
// empty logoPaths[1] shows that the job was not filled before the check. FIRST.PRN names no
// folder, unlike the paths accepted further down.
TEST_F(ConvertLogosTest, RefusedLogo1ShowsItsBoxAndChangesNothingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"", "Specify 1st LOGO filename"},
                                                                  {"FIRST.PRN", "Invalid 1st LOGO filename"}};
  for (const auto& [logo1, text] : cases) {
    panel.SetText(id::Logo1, logo1);
    panel.SetText(id::Logo2, "/logos/SECOND.PRN");
    boxes.boxes.clear();
    // Counted after the test's own edits, so any later difference was made by StartLogoConversion.
    const int changes = panel.ChangeCount();
    EXPECT_FALSE(StartLogoConversion(panel, job, RecordStart)) << logo1;
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, text);
    EXPECT_EQ(boxes.boxes[0].caption, "KV5300_ISP");
    EXPECT_EQ(boxes.boxes[0].icon, dialogs::BoxIcon::Exclamation);
    EXPECT_EQ(panel.ChangeCount(), changes);
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(job.outputPath.empty() && job.logoPaths[1].empty());
    EXPECT_FALSE(window.TryTake());
  }
}

TEST_F(ConvertLogosTest, LogoPathLongerThan999CharactersIsRefusedInsteadOfCut) {
  // The folder part has 7 characters, and 7 + 992 = 999 is the longest path accepted; one more x
  // makes 1000.
  const std::string longest = "/logos/" + std::string(992, 'f');
  const std::string tooLong = longest + "x";
  struct Row {
    int edit;
    std::string name;
    std::size_t slot;
  };
  const Row rows[] = {{id::Logo1, "Logo 1", 0}, {id::Logo2, "Logo 2", 1}, {id::Logo3, "Logo 3", 2}};
  for (const auto& [edit, name, slot] : rows) {
    SCOPED_TRACE(name);
    // All rows go back to the longest accepted path and a start succeeds, so the refusal that
    // follows is due to the one row changed after it.
    for (int row : {id::Logo1, id::Logo2, id::Logo3}) panel.SetText(row, longest);
    ASSERT_TRUE(StartLogoConversion(panel, job, RecordStart));
    EXPECT_EQ(job.logoPaths[slot], longest);

    panel.SetText(edit, tooLong);
    boxes.boxes.clear();
    // The accepted start above was recorded too; without this the check for no start would see it.
    started.clear();
    const int changes = panel.ChangeCount();
    EXPECT_FALSE(StartLogoConversion(panel, job, RecordStart));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{PathTooLongBox(name, tooLong)});
    EXPECT_EQ(panel.ChangeCount(), changes);
    EXPECT_TRUE(started.empty());
  }
}

TEST_F(ConvertLogosTest, LogoHexGoesIntoLogo1sFolder) {
  // Everything after the last separator is replaced by LOGO.HEX. A path that ends in a separator
  // has no name to replace and gets it appended, and a dot in a folder's name plays no part.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/user/LOGOS/FIRST.PRN", "/home/user/LOGOS/LOGO.HEX"},
      {"/FIRST.PRN", "/LOGO.HEX"},
      {"logos/first.prn", "logos/LOGO.HEX"},
      {"/a.dir/b/", "/a.dir/b/LOGO.HEX"},
#ifdef _WIN32
      // Windows paths take either separator, and the last one of either kind ends the folder.
      {"C:\\LOGOS\\FIRST.PRN", "C:\\LOGOS\\LOGO.HEX"},
      {"C:\\LOGOS/sub\\FIRST.PRN", "C:\\LOGOS/sub\\LOGO.HEX"},
      {"C:/LOGOS\\sub/FIRST.PRN", "C:/LOGOS\\sub/LOGO.HEX"},
      {"\\\\server\\share\\FIRST.PRN", "\\\\server\\share\\LOGO.HEX"},
#else
      // On POSIX a backslash is a character of the name.
      {"/logos/back\\slash.prn", "/logos/LOGO.HEX"},
#endif
  };
  for (const auto& [logo1, output] : cases) {
    panel.SetText(id::Logo1, logo1);
    ASSERT_TRUE(StartLogoConversion(panel, job, RecordStart)) << logo1;
    EXPECT_EQ(panel.Text(id::Headers), output);
    EXPECT_EQ(job.outputPath, output);
  }
}

TEST_F(ConvertLogosTest, StartedConversionFillsTheJobAndSetsTheWindowForIt) {
  panel.SetText(id::Logo1, "/logos/FIRST.PRN");
  panel.SetText(id::Logo3, "/logos/THIRD.PRN");
  // Left over from an earlier job: the Logo 2 row is empty, so the start has to clear this slot
  // and the old error text, not just fill in the rows that have a path.
  job.logoPaths[1] = "/stale/SECOND.PRN";
  job.errorText = "from the last conversion";
  ASSERT_TRUE(StartLogoConversion(panel, job, RecordStart));

  ASSERT_EQ(started, std::vector<LogoJob*>{&job});
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(job.logoPaths[0], "/logos/FIRST.PRN");
  EXPECT_EQ(job.logoPaths[1], "");
  EXPECT_EQ(job.logoPaths[2], "/logos/THIRD.PRN");
  for (int slot = 3; slot < LogoSlotCount; ++slot) EXPECT_EQ(job.logoPaths[slot], "");
  // The job keeps the Headers text from before the start, while the row itself already shows the
  // new LOGO.HEX.
  EXPECT_EQ(job.headersBefore, "/old/HEADERS.HEX");
  EXPECT_EQ(job.errorText, "");
  EXPECT_EQ(job.window, &window);

  EXPECT_EQ(panel.Text(id::Headers), "/logos/LOGO.HEX");
  EXPECT_EQ(panel.At(id::Headers).caretMoves, 1);
  EXPECT_EQ(panel.Text(id::Status), "Converting Logos ... please wait");
  // The ids are written as numbers, so a constant that changes its value in IspControlId does not
  // change this check with it. The loop adds the eight ids 1018 to 1025.
  std::vector<int> disabled = {1037, 1035, 1039, 1005, 1040, 1041};
  for (int b = 1018; b <= 1025; ++b) disabled.push_back(b);
  for (int control : disabled) EXPECT_FALSE(panel.IsEnabled(control)) << control;
  for (int control : {1001, 1009, 1010, 1031, 1038}) EXPECT_TRUE(panel.IsEnabled(control)) << control;
}

TEST_F(ConvertLogosTest, ModelCodeFollowsTheModelList) {
  panel.SetText(id::Logo1, "/logos/FIRST.PRN");
  // Without a selection (-1) the code is that of the first model. The three starts use the same
  // panel and job, so a start does not depend on the controls that the previous one disabled.
  const std::vector<std::pair<int, ModelCode>> cases = {{-1, isp::ModelKV5310},
                                                        {0, isp::ModelKV5310},
                                                        {1, isp::ModelKV5320}};
  for (const auto& [selection, model] : cases) {
    panel.SetListSelection(id::Model, selection);
    ASSERT_TRUE(StartLogoConversion(panel, job, RecordStart));
    EXPECT_EQ(job.modelCode, model) << selection;
  }
}

TEST_F(ConvertLogosTest, WorkerThatCannotStartEndsTheConversionAsFailed) {
  panel.SetText(id::Logo1, "/logos/FIRST.PRN");
  // The start still returns true: the failure arrives as an ordinary end message, so the window
  // ends this conversion in the same place as any other. Exactly one message is posted.
  ASSERT_TRUE(StartLogoConversion(panel, job, RefuseStart));
  const auto done = window.TryTake();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->message, WM_JOB_DONE);
  EXPECT_EQ(done->wParam, JobDoneConversionFailed);
  // rfind with position 0 tests for a prefix; the system's reason follows it and may differ by
  // platform.
  EXPECT_EQ(job.errorText.rfind("Cannot start the logo conversion: ", 0), 0u) << job.errorText;
  EXPECT_FALSE(window.TryTake());
}

TEST(ConvertLogosThreadTest, WorkerThreadWritesLogoHexAndPostsItsEnd) {
  // The detached worker may still be leaving Post when the message arrives: its queue never goes away.
  static auto* window = new dialogs::MessageQueue;
  // Static because the detached worker uses the job through its address and may outlast the test's
  // body.
  static LogoJob job;
  job.window = window;
  logo_test::TempDir dir;
  logo_test::WriteFile(dir.Path("FIRST.PRN"), logo_test::Filler(40));
  dialogs::MemoryPanel panel;
  panel.SetText(IspControlId::Logo1, dir.Path("FIRST.PRN"));
  ASSERT_TRUE(StartLogoConversion(panel, job, StartLogoWorker));
  const auto done = window->Take(10000);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->message, WM_JOB_DONE);
  EXPECT_EQ(done->wParam, JobDoneConversion) << job.errorText;
  const logo_test::HexFile file = logo_test::ParseHex(logo_test::ReadText(dir.Path("LOGO.HEX")));
  ASSERT_TRUE(file.valid) << file.problem;
  // An Intel HEX extended linear address record: 02 data bytes, address 0000, type 04, upper half
  // 0002, so the data after it starts from 0x20000. The checksum brings the sum to zero: 02 + 04 +
  // 02 = 08, and 0x100 - 0x08 = F8.
  EXPECT_EQ(file.records.front().text, ":020000040002F8");
}

}  // namespace
