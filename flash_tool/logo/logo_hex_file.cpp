// LOGO.HEX output: temporary file, the HexWriter's call sequence, then an atomic rename.
#include "flash_tool/logo/logo_hex_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flash_tool/logo/hex_writer.h"

namespace {

std::atomic<unsigned> temporaryCounter{0};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new, unique file next to the output; its mode follows the umask as a plain create would.
int CreateTemporary(const std::string& outputPath, std::string& temporaryPath) {
  const std::string folder = FolderOf(outputPath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = folder + ".LOGO.HEX." + std::to_string(getpid()) + "." +
                    std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
    const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void EmitImage(std::FILE* stream, ModelCode modelCode, const std::vector<std::uint8_t>& image) {
  const std::uint32_t upper = LogoUpperAddress(modelCode);
  // The writer computes no checksum for this record: the third byte is it.
  const std::uint32_t checksum = (0x100 - ((0x02 + 0x04 + (upper >> 8) + (upper & 0xFF)) & 0xFF)) & 0xFF;
  HexWriter::Emit(stream, HexWriter::HexExtAddress, (upper >> 8) & 0xFF);
  HexWriter::Emit(stream, HexWriter::HexExtAddress, upper & 0xFF);
  HexWriter::Emit(stream, HexWriter::HexExtAddress, checksum);
  HexWriter::Emit(stream, HexWriter::HexFlush, 0);
  for (std::uint8_t b : image) HexWriter::Emit(stream, HexWriter::HexData, b);
  HexWriter::Emit(stream, HexWriter::HexFlush, 0);
  HexWriter::Emit(stream, HexWriter::HexEnd, 0);
}

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::uint32_t LogoUpperAddress(ModelCode modelCode) { return modelCode == isp::ModelKV5320 ? 0x0005 : 0x0002; }

bool WriteLogoHex(const std::string& outputPath, ModelCode modelCode, const std::vector<std::uint8_t>& image,
                  std::string& error) {
  std::string temporaryPath;
  const int fd = CreateTemporary(outputPath, temporaryPath);
  if (fd < 0) {
    error = "Cannot create " + outputPath + ": " + Reason(errno);
    return false;
  }
  // A replaced LOGO.HEX keeps the mode its owner gave it (a private 0600 stays private).
  struct stat old {};
  if (stat(outputPath.c_str(), &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0) {
    error = "Cannot replace " + outputPath + ": " + Reason(errno);
    close(fd);
    unlink(temporaryPath.c_str());
    return false;
  }
  std::FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) {
    error = "Cannot create " + outputPath + ": " + Reason(errno);
    close(fd);
    unlink(temporaryPath.c_str());
    return false;
  }
  // One image is at most about 80 KB of text: let it leave in a few large writes.
  std::vector<char> streamBuffer(1 << 16);
  std::setvbuf(stream, streamBuffer.data(), _IOFBF, streamBuffer.size());
  // The whole call sequence always runs, so the writer's state is back at its start afterwards even
  // when the stream has failed; the failure is looked at once, below.
  EmitImage(stream, modelCode, image);
  int failure = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) failure = errno != 0 ? errno : EIO;
  if (failure == 0 && fsync(fileno(stream)) != 0) failure = errno;
  if (std::fclose(stream) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    error = "Cannot write " + outputPath + ": " + Reason(failure);
    unlink(temporaryPath.c_str());
    return false;
  }
  if (std::rename(temporaryPath.c_str(), outputPath.c_str()) != 0) {
    error = "Cannot replace " + outputPath + ": " + Reason(errno);
    unlink(temporaryPath.c_str());
    return false;
  }
  return true;
}
