// LOGO.HEX output: temporary file, the HexWriter's call sequence, then an atomic rename.
#include "flash_tool/logo/logo_hex_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "flash_tool/logo/hex_writer.h"
#include "platform/file_replacement.h"

namespace {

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
  platform::FileReplacement file;
  switch (file.Begin(outputPath, platform::FileReplacement::Access::KeepOldMode)) {
    case platform::FileReplacement::BeginResult::CannotCreate:
      error = "Cannot create " + outputPath + ": " + Reason(errno);
      return false;
    case platform::FileReplacement::BeginResult::CannotKeepMode:
      error = "Cannot replace " + outputPath + ": " + Reason(errno);
      return false;
    case platform::FileReplacement::BeginResult::Ready: break;
  }
  // One image is at most about 80 KB of text: let it leave in a few large writes.
  std::vector<char> streamBuffer(1 << 16);
  std::setvbuf(file.Stream(), streamBuffer.data(), _IOFBF, streamBuffer.size());
  // The whole call sequence always runs, so the writer's state is back at its start afterwards even
  // when the stream has failed; the failure is looked at once, below.
  EmitImage(file.Stream(), modelCode, image);
  switch (file.Commit()) {
    case platform::FileReplacement::CommitResult::CannotWrite:
      error = "Cannot write " + outputPath + ": " + Reason(errno);
      return false;
    case platform::FileReplacement::CommitResult::CannotReplace:
      error = "Cannot replace " + outputPath + ": " + Reason(errno);
      return false;
    case platform::FileReplacement::CommitResult::Replaced: break;
  }
  return true;
}
