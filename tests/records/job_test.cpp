// Jobs: made from files, written and loaded back, refused when malformed, and their files checked
// against what the job pinned.
#include "records/job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/sha256.h"
#include "tests/support/portable_test_system.h"

namespace {

// Every test works in a folder of its own, which the destructor removes with all the files written
// there.
class JobTest : public ::testing::Test {
 protected:
  JobTest() : folder_(testing_support::MakeTempFolder("kv5300-job")) {}
  ~JobTest() override { std::filesystem::remove_all(folder_); }

  // Writes the bytes, replacing a file of that name, and returns the full path. Binary mode keeps
  // "\n" a single byte on Windows, which the expected sizes and digests rely on. The unnamed
  // stream closes at the end of its statement, so the file can be read straight away.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A job of firmware and headers, written to line.json.
  std::string MakeJob() {
    // The checks in this helper are EXPECT because ASSERT returns without a value, which a
    // function returning a string cannot do.
    records::Job job;
    job.model = "KV5320";
    job.baud = 115200;
    job.verify = "compare";
    std::string problem;
    records::PinnedFile file;
    // The file has to exist before it is pinned, since its size and digest are taken from its
    // bytes.
    EXPECT_TRUE(records::PinFile("firmware", Write("fw.hex", ":00000001FF\n"), file, problem)) << problem;
    job.files.push_back(file);
    EXPECT_TRUE(records::PinFile("headers", Write("LOGO.HEX", ":0400000001020304F2\n:00000001FF\n"), file, problem));
    job.files.push_back(file);
    std::string text;
    EXPECT_TRUE(records::JobText(job, text, problem)) << problem;
    return Write("line.json", text);
  }

  std::string folder_;
};

TEST_F(JobTest, AJobWrittenLoadsBackWithItsFilesPinned) {
  const std::string path = MakeJob();
  records::Job job;
  std::string problem;
  ASSERT_TRUE(records::LoadJob(path, job, problem)) << problem;
  EXPECT_EQ(job.model, "KV5320");
  EXPECT_EQ(job.baud, 115200);
  EXPECT_EQ(job.verify, "compare");
  ASSERT_EQ(job.files.size(), 2u);
  EXPECT_EQ(job.files[0].label, "firmware");
  EXPECT_EQ(job.files[0].path, folder_ + "/fw.hex");
  // Eleven characters and the line feed make 12 bytes.
  EXPECT_EQ(job.files[0].size, 12u);
  EXPECT_EQ(job.files[0].sha256, records::Sha256Hex(":00000001FF\n"));
  EXPECT_EQ(job.files[1].label, "headers");
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The job's own digest covers the job file exactly as it lies on disk, so a change of spacing
  // alone would alter it.
  EXPECT_EQ(job.sha256, records::Sha256Hex(text));
  EXPECT_EQ(job.path, path);
  EXPECT_TRUE(records::CheckJobFiles(job, problem)) << problem;
}

TEST_F(JobTest, AFileChangedSinceTheJobIsRefusedByName) {
  records::Job job;
  std::string problem;
  // The job is loaded once, before any file changes, so every case is checked against the original
  // pins.
  ASSERT_TRUE(records::LoadJob(MakeJob(), job, problem)) << problem;
  const struct {
    const char* name;
    const char* contents;  // null: removed
    const char* says;
  } cases[] = {
      {"LOGO.HEX", ":0400000001020305F1\n:00000001FF\n", "SHA-256 differs"},  // same size, another byte
      {"LOGO.HEX", ":00000001FF\n", "12 bytes, the job pins 32"},
      {"fw.hex", nullptr, "cannot read the firmware file"},
  };
  // The changes add up, because no file is restored. In the last case LOGO.HEX is still too short,
  // yet the message must name fw.hex: the firmware comes first in the job and the first mismatch
  // is the one reported. The job pins 32 bytes for LOGO.HEX, 20 for its data line and 12 for its
  // end line.
  for (const auto& c : cases) {
    const std::string path = folder_ + "/" + c.name;
    if (c.contents) {
      Write(c.name, c.contents);
    } else {
      std::filesystem::remove(path);
    }
    EXPECT_FALSE(records::CheckJobFiles(job, problem)) << c.name;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
  }
}

TEST_F(JobTest, AMalformedJobIsRefusedSayingWhat) {
  const std::string digest(64, 'a');
  const std::string file = "{\"label\":\"firmware\",\"path\":\"/x/fw.hex\",\"size\":12,\"sha256\":\"" + digest + "\"}";
  // Model, baud and verify are pasted in as raw JSON, so a caller brings the quotes of a string
  // along.
  const auto job = [&](const std::string& model, const std::string& baud, const std::string& verify,
                       const std::string& files) {
    return "{\"format\":\"kv5300 job\",\"version\":1,\"model\":" + model + ",\"baud\":" + baud +
           ",\"verify\":" + verify + ",\"files\":[" + files + "]}";
  };
  const struct {
    std::string text;
    const char* says;
  } cases[] = {
      {"{\"format\":\"kv5300 job\",", "is not JSON"},
      {"[1,2]", "is not a kv5300 job"},
      {"{\"format\":\"kv5300 job\",\"version\":2}", "version"},
      {job("\"KV9999\"", "38400", "\"readback\"", file), "no known model"},
      {job("\"KV5310\"", "12345", "\"readback\"", file), "baud"},
      {job("\"KV5310\"", "4294977896", "\"readback\"", file), "baud"},  // 2^32 + 9600
      {job("\"KV5310\"", "38400", "\"twice\"", file), "verification"},
      {job("\"KV5310\"", "38400", "\"readback\"", ""), "names no files"},
      {job("\"KV5310\"", "38400", "\"readback\"", file + "," + file), "firmware file twice"},
      {job("\"KV5310\"", "38400", "\"readback\"", "{\"label\":\"firmware\",\"path\":\"/x\"}"), "without its label"},
      {job("\"KV5310\"", "38400", "\"readback\"",
           "{\"label\":\"boot\",\"path\":\"/x\",\"size\":1,\"sha256\":\"" + digest + "\"}"),
       "labelled 'boot'"},
      {job("\"KV5310\"", "38400", "\"readback\"",
           "{\"label\":\"fonts\",\"path\":\"/x\",\"size\":1,\"sha256\":\"ABC\"}"),
       "not 64 hex digits"},
  };
  for (const auto& c : cases) {
    const std::string path = Write("bad.json", c.text);
    // A new job for each case keeps fields loaded by an earlier one out of the next.
    records::Job loaded;
    std::string problem;
    EXPECT_FALSE(records::LoadJob(path, loaded, problem)) << c.text;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << "\n" << problem;
  }
  // A model in lower case is the model; a relative path is taken from the job's folder.
  const std::string good = job("\"kv5310\"", "9600", "\"readback\"",
                               "{\"label\":\"fonts\",\"path\":\"f.hex\",\"size\":1,\"sha256\":\"" + digest + "\"}," +
                                   file);
  records::Job loaded;
  std::string problem;
  // This test creates neither of the two pinned files, and loading still succeeds: LoadJob checks
  // the form of the job, while comparing the files is left to CheckJobFiles.
  ASSERT_TRUE(records::LoadJob(Write("good.json", good), loaded, problem)) << problem;
  EXPECT_EQ(loaded.model, "KV5310");
  ASSERT_EQ(loaded.files.size(), 2u);
  // The JSON lists fonts before firmware, so the loader has reordered them.
  EXPECT_EQ(loaded.files[0].label, "firmware");  // in programming order
  EXPECT_EQ(loaded.files[1].path, folder_ + "/f.hex");
}

TEST_F(JobTest, OnlyASmallRegularJobFileIsRead) {
  records::Job job;
  std::string problem;
  EXPECT_FALSE(records::LoadJob(folder_, job, problem));
  EXPECT_NE(problem.find("it is a folder"), std::string::npos) << problem;
  // One byte over the limit is enough. Spaces alone are not JSON either, so a message about the
  // size shows that the size is checked before the text is parsed.
  EXPECT_FALSE(records::LoadJob(Write("huge.json", std::string(records::JobFileLimit + 1, ' ')), job, problem));
  EXPECT_NE(problem.find("more than the 1 MiB allowed"), std::string::npos) << problem;
}

#ifndef _WIN32
TEST_F(JobTest, APathThatIsNotUtf8CannotBeWrittenIntoAJob) {
  // The byte 0xFF occurs nowhere in valid UTF-8, and JSON text has no way to carry it. The pinned
  // entry is filled in by hand, so no such file is needed.
  records::Job job{"KV5310", 38400, "readback", {{"firmware", folder_ + "/f\xff.hex", 1, std::string(64, '0')}},
                   "",       ""};
  std::string text, problem;
  EXPECT_FALSE(records::JobText(job, text, problem));
  EXPECT_NE(problem.find("not valid UTF-8"), std::string::npos) << problem;
}
#endif

}  // namespace
