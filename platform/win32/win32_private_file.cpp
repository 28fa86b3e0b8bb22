// Private settings files on Windows, in the user's profile (%APPDATA%). Windows keeps no mode bits to
// check, so the contents are sealed for the current user with DPAPI (CryptProtectData) instead: only
// this user's logon opens them, and a file that was not sealed, or not for this user, is refused.
#include <windows.h>
// After windows.h, whose types they use.
#include <shlobj.h>
#include <wincrypt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_replacement.h"
#include "platform/private_file.h"
#include "platform/win32/folder_making.h"
#include "platform/win32/utf16_text.h"
#include "platform/win32/win32_errors.h"

namespace platform {
namespace {

// Mixed into every seal, so a blob that another program sealed for the same user is not taken either.
constexpr char Entropy[] = "kv5300 private settings";
constexpr wchar_t Description[] = L"kv5300 settings";

// Every DPAPI blob starts with its version, 1, as a 32-bit number, then its provider's GUID (which
// differs between Windows and wine); text never starts with these bytes.
constexpr unsigned char SealedStart[] = {0x01, 0x00, 0x00, 0x00};
constexpr std::size_t SealedHeaderSize = sizeof SealedStart + 16;

constexpr char StoreAgain[] = "store the codes again with: kv5300 config codes";

DATA_BLOB BlobOf(const void* data, std::size_t size) {
  return {static_cast<DWORD>(size), static_cast<BYTE*>(const_cast<void*>(data))};
}

void ReleaseClear(DATA_BLOB& blob) {
  if (!blob.pbData) return;
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  blob = {};
}

// The file's bytes as they are on the disk. Missing/Unreadable with errno, else Read.
PrivateFileRead ReadBytes(const std::string& path, std::string& bytes) {
  std::wstring name;
  std::FILE* file = WideFromUtf8(path, name, InvalidText::Refuse) ? _wfopen(name.c_str(), L"rb") : nullptr;
  if (!file) return errno == ENOENT ? PrivateFileRead::Missing : PrivateFileRead::Unreadable;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) != 0;) bytes.append(chunk, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    errno = EIO;
    return PrivateFileRead::Unreadable;
  }
  return PrivateFileRead::Read;
}

}  // namespace

std::string UserConfigFolder() {
  std::string text;
  const wchar_t* appData = _wgetenv(L"APPDATA");
  if (appData && *appData && Utf8FromWide(appData, text, InvalidText::Refuse)) return text;
  wchar_t folder[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK &&
      Utf8FromWide(folder, text, InvalidText::Refuse))
    return text;
  return ".";
}

PrivateFileRead ReadPrivateFile(const std::string& path, std::string& contents, std::string& reason) {
  contents.clear();
  reason.clear();
  std::string onDisk;
  const PrivateFileRead read = ReadBytes(path, onDisk);
  if (read != PrivateFileRead::Read) return read;
  DATA_BLOB in = BlobOf(onDisk.data(), onDisk.size());
  DATA_BLOB entropy = BlobOf(Entropy, sizeof Entropy - 1);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    // A plain-text file may have been read by others already, or put there by them: its codes are not
    // taken, and storing them again seals a new file.
    const bool looksSealed = onDisk.size() > SealedHeaderSize &&
                             std::memcmp(onDisk.data(), SealedStart, sizeof SealedStart) == 0;
    const char* why = looksSealed
                          ? "cannot be opened by this Windows user (it was sealed by another user, or it is damaged); "
                          : "is not sealed for this Windows user (plain text, which others may have read or written); ";
    reason = why + std::string(StoreAgain);
    SecureZeroMemory(onDisk.data(), onDisk.size());
    return PrivateFileRead::Unsafe;
  }
  contents.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ReleaseClear(out);
  return PrivateFileRead::Read;
}

bool WritePrivateFile(const std::string& path, const std::string& contents, std::string& problem) {
  problem.clear();
  const std::size_t separator = path.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator);
  if (!MakeFolders(folder)) {
    problem = "cannot create the folder " + folder + " (" + std::strerror(errno) + ")";
    return false;
  }
  DATA_BLOB in = BlobOf(contents.data(), contents.size());
  DATA_BLOB entropy = BlobOf(Entropy, sizeof Entropy - 1);
  DATA_BLOB sealed{};
  if (!CryptProtectData(&in, Description, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
    FailWithLastError();
    problem = "cannot seal " + path + " for this Windows user (" + std::strerror(errno) + ")";
    return false;
  }
  FileReplacement file;
  bool written = file.Begin(path, FileReplacement::Access::PrivateToUser) == FileReplacement::BeginResult::Ready;
  if (written) {
    std::fwrite(sealed.pbData, 1, sealed.cbData, file.Stream());
    written = file.Commit() == FileReplacement::CommitResult::Replaced;
  }
  const int reason = errno;
  ReleaseClear(sealed);
  if (!written) problem = "cannot write " + path + " (" + std::strerror(reason) + ")";
  return written;
}

}  // namespace platform
