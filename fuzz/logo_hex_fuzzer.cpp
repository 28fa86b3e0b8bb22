// The logo image builder and LOGO.HEX: up to three logo print files from the input are built into an
// image and written as LOGO.HEX; the programming library's HEX reader must then find exactly the
// image at the model's address, and the HEX writer must be back at its start for the next image.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flash_tool/logo/hex_writer.h"
#include "flash_tool/logo/logo_hex_file.h"
#include "flash_tool/logo/logo_image.h"
#include "isp/hex_image.h"

namespace {

// A folder in memory for the files of one input, named after this process, and gone again when the
// input has been run: a fuzzer run leaves nothing behind (but after a crash, whose input and files
// are worth a look).
class RunFolder {
 public:
  RunFolder() {
    const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    path_ = base + "/kv5300-fuzz-logo-" + std::to_string(getpid());
    std::filesystem::create_directories(path_);
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const RunFolder folder;
  const ModelCode model = input.ConsumeBool() ? isp::ModelKV5320 : isp::ModelKV5310;
  std::array<std::string, LogoSlotCount> paths;
  for (int slot = 0; slot < 3 && input.remaining_bytes() > 0; ++slot) {
    if (!input.ConsumeBool()) continue;  // an empty slot
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 40000);
    paths[static_cast<std::size_t>(slot)] = folder.Path("LOGO" + std::to_string(slot + 1) + ".PRN");
    if (!WriteFile(paths[static_cast<std::size_t>(slot)], input.ConsumeBytes<std::uint8_t>(length))) std::abort();
  }

  std::vector<std::uint8_t> image;
  std::string error;
  if (!BuildLogoImage(paths, image, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.size() < LogoHeaderSize || image.size() > LogoImageMaxLength) std::abort();

  const std::string hexPath = folder.Path("LOGO.HEX");
  if (!WriteLogoHex(hexPath, model, image, error)) std::abort();
  const HexWriter::StateView state = HexWriter::State();
  if (state.openRecord != -1 || state.address != HexWriter::FirstAddress || state.digitCount != 0) std::abort();

  const std::uint32_t base = (LogoUpperAddress(model) << 16) + HexWriter::FirstAddress;
  isp::HexImage readBack;
  const isp::HexResult result = isp::ReadHexFile(hexPath, base + HexWriter::FirstAddress, readBack);
  if (result.error != isp::HexError::None) std::abort();
  if (readBack.Lowest() != base || readBack.End() != base + image.size()) std::abort();
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (readBack.At(base + static_cast<std::uint32_t>(i)) != image[i]) std::abort();
  }
  return 0;
}
