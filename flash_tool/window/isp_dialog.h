// IspDialog: the flash tool window, template 102 on the dialog layer, with its command table bound to
// the flash tool's handlers.
#pragma once

#include <QString>
#include <functional>

#include "dialogs/qt/qt_dialog.h"
#include "flash_tool/handlers/browse_rows.h"
#include "flash_tool/handlers/isp_window_state.h"

class IspDialog : public dialogs::QtDialog {
 public:
  // Asks the user for an existing file; an empty text when cancelled. The window's own opens the
  // system's file dialog; tests put theirs in its place.
  using FileChooser = std::function<QString(const std::vector<BrowseFilter>& filters)>;

  explicit IspDialog(QWidget* parent = nullptr);
  // A run still going is cancelled and waited for: nothing is posted to a window that is gone.
  ~IspDialog() override;

  IspWindowState& State() { return state_; }
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  // The system's file-open dialog, with no owner, the filters in order and the first selected.
  static QString ChooseExistingFile(const std::vector<BrowseFilter>& filters);

 protected:
  bool OnInitDialog() override;

 private:
  void BindCommands();
  void OnBrowseFile(const BrowseRow& row);
  // OK, Cancel and the close box: a run is cancelled and its worker waited for, then the window ends.
  void OnClose(int result);

  IspWindowState state_;
  FileChooser chooser_ = ChooseExistingFile;
  bool closing_ = false;
};
