// IspDialog: the flash tool window, template 102 on the dialog layer, with its command table bound to
// the flash tool's handlers. Built on whichever toolkit the build shows windows with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/toolkit_dialog.h"
#include "flash_tool/handlers/browse_rows.h"
#include "flash_tool/handlers/isp_window_state.h"

class IspDialog : public dialogs::ToolkitDialog {
 public:
  // Asks the user for an existing file; the UTF-8 path, empty when cancelled. The window's own opens
  // the system's file dialog (ChooseExistingFile); tests put theirs in its place.
  using FileChooser = std::function<std::string(const std::vector<BrowseFilter>& filters)>;

  IspDialog();
  // A run still going is cancelled and waited for: nothing is posted to a window that is gone.
  ~IspDialog() override;

  IspWindowState& State() { return state_; }
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
  // The system's file-open dialog, the filters in order and the first selected.
  std::string ChooseExistingFile(const std::vector<BrowseFilter>& filters);

  // Closed from outside: as OnClose, without asking.
  void OnWindowDestroyed() override;

 protected:
  bool OnInitDialog() override;

 private:
  struct JobEnd {
    std::uint32_t message;
    dialogs::WParam wParam;
    dialogs::LParam lParam;
  };

  void BindCommands();
  void OnBrowseFile(const BrowseRow& row);
  // A job's end message: held while the close question is open, dropped once the window is closing.
  void OnJobEnd(const JobEnd& end);
  // OK, Cancel, the close box and every other way of closing: while a job runs the user is asked
  // first; then a run is cancelled and the workers waited for, and the window ends.
  void OnClose(int result);

  IspWindowState state_;
  FileChooser chooser_;
  bool inClose_ = false;
  bool asking_ = false;
  bool closing_ = false;
  // End messages that arrived while the close question was open, for "keep programming".
  std::vector<JobEnd> heldEnds_;
};
