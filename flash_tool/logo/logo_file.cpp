// Reading a logo file in one buffered pass.
#include "flash_tool/logo/logo_file.h"

std::int32_t ReadLogoFile(std::FILE* stream, unsigned char* buffer) {
  const std::size_t read = std::fread(buffer, 1, LogoReadBufferSize, stream);
  // A full buffer means more may follow: the file does not fit.
  if (read == LogoReadBufferSize) return 0;
  return static_cast<std::int32_t>(read);
}
