// Controls by id on a window's widgets. Unknown ids read as empty and ignore changes, as the
// dialog manager does for an id that names no control.
#pragma once

#include <map>

#include "dialogs/controls.h"

class QWidget;

namespace dialogs {

class QtControls : public Controls {
 public:
  // The first widget registered for an id is the one the id names.
  void Add(int id, QWidget* widget);
  QWidget* Widget(int id) const;

  std::string Text(int id) const override;
  void SetText(int id, const std::string& text) override;
  int CheckState(int id) const override;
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
  std::map<int, QWidget*> widgets_;
  std::map<int, int> progressSteps_;
};

}  // namespace dialogs
