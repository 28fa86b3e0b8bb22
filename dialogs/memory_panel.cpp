// In-memory controls: plain values, with the progress bar behaving as the common control does.
#include "dialogs/memory_panel.h"

namespace dialogs {

// Keeps each control as a plain record in a map keyed by id. Setters reach the record through
// operator[], which creates it with its defaults on first use, and add to the shared change count
// even when the value stays the same. Getters go through Find, which creates nothing, and answer
// for an unknown id with those same defaults.
const PanelControl* MemoryPanel::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

std::string MemoryPanel::Text(int id) const {
  const PanelControl* c = Find(id);
  return c ? c->text : std::string();
}
void MemoryPanel::SetText(int id, const std::string& text) {
  ++changes_;
  controls_[id].text = text;
}
int MemoryPanel::CheckState(int id) const {
  const PanelControl* c = Find(id);
  return c ? c->check : 0;
}
void MemoryPanel::SetCheckState(int id, int state) {
  ++changes_;
  controls_[id].check = state;
}
bool MemoryPanel::IsEnabled(int id) const {
  const PanelControl* c = Find(id);
  return c ? c->enabled : true;
}
void MemoryPanel::SetEnabled(int id, bool enabled) {
  ++changes_;
  controls_[id].enabled = enabled;
}
bool MemoryPanel::IsVisible(int id) const {
  const PanelControl* c = Find(id);
  return c ? c->visible : true;
}
void MemoryPanel::SetVisible(int id, bool visible) {
  ++changes_;
  controls_[id].visible = visible;
}
int MemoryPanel::ListCount(int id) const {
  const PanelControl* c = Find(id);
  return c ? static_cast<int>(c->entries.size()) : 0;
}
std::string MemoryPanel::ListEntry(int id, int index) const {
  const PanelControl* c = Find(id);
  // A bad index gives the same empty string as an empty entry, so callers bound their loops with
  // ListCount.
  if (!c || index < 0 || index >= static_cast<int>(c->entries.size())) return {};
  return c->entries[static_cast<size_t>(index)];
}
void MemoryPanel::AddListEntry(int id, const std::string& text) {
  ++changes_;
  controls_[id].entries.push_back(text);
}
void MemoryPanel::ClearList(int id) {
  ++changes_;
  controls_[id].entries.clear();
  // Without this the old index would point past the end, or at an unrelated entry once the list is
  // refilled.
  controls_[id].selection = -1;
}
int MemoryPanel::ListSelection(int id) const {
  const PanelControl* c = Find(id);
  return c ? c->selection : -1;
}
void MemoryPanel::SetListSelection(int id, int index) {
  ++changes_;
  PanelControl& c = controls_[id];
  // Any index outside the list is stored as -1. The text is left alone, so Text does not follow
  // the selection.
  c.selection = (index >= 0 && index < static_cast<int>(c.entries.size())) ? index : -1;
}
void MemoryPanel::SetProgressRange(int id, int low, int high) {
  ++changes_;
  controls_[id].low = low;
  controls_[id].high = high;
}
void MemoryPanel::SetProgressStep(int id, int step) {
  ++changes_;
  controls_[id].step = step;
}
void MemoryPanel::SetProgressPosition(int id, int position) {
  ++changes_;
  // Stored as given, without clamping to low and high.
  controls_[id].position = position;
}
int MemoryPanel::ProgressPosition(int id) const {
  const PanelControl* c = Find(id);
  return c ? c->position : 0;
}
void MemoryPanel::StepProgress(int id) {
  ++changes_;
  PanelControl& c = controls_[id];
  // With the defaults (0 to 100, step 10), 90 moves to 100 and stays there, while 95 reaches 105
  // and wraps to 5.
  c.position = SteppedPosition(c.low, c.high, c.step, c.position);
}
void MemoryPanel::MoveCaretToEnd(int id) {
  ++changes_;
  // There is no caret to move here, so the calls are only counted.
  ++controls_[id].caretMoves;
}

}  // namespace dialogs
