// Controls by id on a dialog's real controls: GetDlgItem and the controls' own messages. Unknown ids
// read as empty and ignore changes, as the dialog manager does for an id that names no control.
// Visible means the control's own WS_VISIBLE, so it reads as the template says while the dialog itself
// is not shown yet (during OnInitDialog).
#pragma once

#include "dialogs/controls.h"

namespace dialogs {

class Win32Controls : public Controls {
 public:
  // dialog is the HWND of the open dialog; null while none is open (every id is unknown then).
  void SetDialog(void* dialog) { dialog_ = dialog; }
  void* Dialog() const { return dialog_; }
  // The control's HWND; null for an unknown id.
  void* Control(int id) const;

  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override;
  int CheckState(int id) const override;
  // Checking a radio button clears the others of its group (the items from the last WS_GROUP before
  // it to the next), as a click would.
  void SetCheckState(int id, int state) override;
  bool IsEnabled(int id) const override;
  void SetEnabled(int id, bool enabled) override;
  bool IsVisible(int id) const override;
  void SetVisible(int id, bool visible) override;
  int ListCount(int id) const override;
  std::string ListEntry(int id, int index) const override;
  void AddListEntry(int id, const std::string& text) override;
  void ClearList(int id) override;
  int ListSelection(int id) const override;
  void SetListSelection(int id, int index) override;
  void ClearSelectionKeepingText(int id) override;
  // Every change of a progress bar repaints it at once, so it moves while an operation holds the
  // window's thread.
  void SetProgressRange(int id, int low, int high) override;
  void SetProgressStep(int id, int step) override;
  void SetProgressPosition(int id, int position) override;
  int ProgressPosition(int id) const override;
  void StepProgress(int id) override;
  void MoveCaretToEnd(int id) override;

 private:
  void* dialog_ = nullptr;
};

}  // namespace dialogs
