// Controls by id: what the settings operations and the flash tool's handlers read and change.
// Each toolkit implements it on its controls; the CLI and the tests use MemoryPanel.
#pragma once

#include <string>

namespace dialogs {

class Controls {
 public:
  virtual ~Controls() = default;

  // Edit fields, labels, buttons.
  virtual std::string Text(int id) const = 0;
  virtual void SetText(int id, const std::string& text) = 0;

  // Check boxes: 0 unchecked, 1 checked.
  virtual int CheckState(int id) const = 0;
  virtual void SetCheckState(int id, int state) = 0;

  virtual bool IsEnabled(int id) const = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual bool IsVisible(int id) const = 0;
  virtual void SetVisible(int id, bool visible) = 0;

  // Lists (combo boxes); selection -1 means none.
  virtual int ListCount(int id) const = 0;
  virtual std::string ListEntry(int id, int index) const = 0;
  virtual void AddListEntry(int id, const std::string& text) = 0;
  virtual void ClearList(int id) = 0;
  virtual int ListSelection(int id) const = 0;
  virtual void SetListSelection(int id, int index) = 0;
  // An editable list loses its selection and keeps the text its field shows (and the caret there).
  virtual void ClearSelectionKeepingText(int id) {
    const std::string shown = Text(id);
    SetListSelection(id, -1);
    SetText(id, shown);
  }

  // Progress bars.
  virtual void SetProgressRange(int id, int low, int high) = 0;
  virtual void SetProgressStep(int id, int step) = 0;
  virtual void SetProgressPosition(int id, int position) = 0;
  virtual int ProgressPosition(int id) const = 0;
  virtual void StepProgress(int id) = 0;  // advances by the step, wrapping past the top as Windows does

  // Caret of an edit field: moves it to the end of the text.
  virtual void MoveCaretToEnd(int id) = 0;
};

// A progress bar's position after one step: past the top it starts over from the bottom.
inline int SteppedPosition(int low, int high, int step, int position) {
  position += step;
  if (position > high) position = low + (position - high);
  return position;
}

}  // namespace dialogs
