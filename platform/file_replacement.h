// Writing a file by replacing it: the new content goes to a temporary file in the same folder, which
// takes the file's place only when complete, so a failure leaves the old file as it was and no
// temporary behind.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

class FileReplacement {
 public:
  // KeepOldMode: the new file keeps the permissions of the one it replaces (a private LOGO.HEX stays
  // private), else gets those of a plain new file. PrivateToUser: only the user may read or write it.
  enum class Access { KeepOldMode, PrivateToUser };
  enum class BeginResult { Ready, CannotCreate, CannotKeepMode };
  enum class CommitResult { Replaced, CannotWrite, CannotReplace };

  FileReplacement() = default;
  ~FileReplacement() { Abandon(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the temporary beside path; Stream() then writes it (binary). errno says why otherwise.
  BeginResult Begin(const std::string& path, Access access);
  std::FILE* Stream() const { return stream_; }
  // Flushes the stream, syncs it to the disk, closes it and renames it over the path; errno says why
  // otherwise. The temporary is gone afterwards either way.
  CommitResult Commit();
  // Closes and removes the temporary.
  void Abandon();

 private:
  std::string path_;
  std::string temporaryPath_;
  std::FILE* stream_ = nullptr;
};

}  // namespace platform
