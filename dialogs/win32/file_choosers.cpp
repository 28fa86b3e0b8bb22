// OPENFILENAMEW from the filters: label and pattern pairs, each ended by a NUL, the list by another.
#include "dialogs/win32/file_choosers.h"

#include <windows.h>
// After windows.h, which it needs.
#include <commdlg.h>

#include "dialogs/message_box.h"
#include "platform/win32/utf16_text.h"

namespace dialogs {
namespace {

// Room for the longest path the system takes.
constexpr DWORD PathRoom = 32768;

std::wstring FilterList(const std::vector<FileFilter>& filters) {
  std::wstring list;
  for (const FileFilter& filter : filters) {
    list += platform::ShownWide(filter.label) + L'\0';
    list += platform::ShownWide(filter.pattern) + L'\0';
  }
  return list + L'\0';
}

std::string Choose(bool save, void* owner, const std::string& title, const std::vector<FileFilter>& filters,
                   const std::string& defaultExtension) {
  const std::wstring filterList = FilterList(filters);
  const std::wstring wideTitle = platform::ShownWide(title);
  const std::wstring extension = platform::ShownWide(defaultExtension);
  std::wstring path(PathRoom, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = static_cast<HWND>(owner);
  dialog.lpstrFilter = filters.empty() ? nullptr : filterList.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = PathRoom;
  dialog.lpstrTitle = title.empty() ? nullptr : wideTitle.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  // The current folder is the program's, not whatever folder the user last browsed.
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                 (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
  if (!chosen) return {};
  // A name the system allows but UTF-8 cannot hold (a lone surrogate) would, replaced, name another
  // file: it is refused instead.
  std::string chosenPath;
  if (!platform::Utf8FromWide(std::wstring_view(path.c_str()), chosenPath, platform::InvalidText::Refuse)) {
    ShowAppBox("The chosen file's name is not valid Unicode text and cannot be used: rename it or choose another.");
    return {};
  }
  return chosenPath;
}

}  // namespace

std::string ChooseFileToOpen(void* owner, const std::string& title, const std::vector<FileFilter>& filters) {
  return Choose(false, owner, title, filters, {});
}

std::string ChooseFileToSave(void* owner, const std::string& title, const std::vector<FileFilter>& filters,
                             const std::string& defaultExtension) {
  return Choose(true, owner, title, filters, defaultExtension);
}

}  // namespace dialogs
