// An in-memory set of controls keyed by id, for the CLI and the tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dialogs/controls.h"

namespace dialogs {

struct PanelControl {
  std::string text;
  int check = 0;
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> entries;
  int selection = -1;
  int low = 0, high = 100, step = 10, position = 0;
  int caretMoves = 0;
};

class MemoryPanel : public Controls {
 public:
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
  void SetProgressRange(int id, int low, int high) override;
  void SetProgressStep(int id, int step) override;
  void SetProgressPosition(int id, int position) override;
  int ProgressPosition(int id) const override;
  void StepProgress(int id) override;
  void MoveCaretToEnd(int id) override;

  // The whole state of one control (created empty on first use).
  PanelControl& At(int id) { return controls_[id]; }
  const PanelControl* Find(int id) const;
  // Counts every change, so tests can tell "nothing changed" from "changed to the same value".
  int ChangeCount() const { return changes_; }

 private:
  std::map<int, PanelControl> controls_;
  int changes_ = 0;
};

}  // namespace dialogs
