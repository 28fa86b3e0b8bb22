// Test form of the message boxes: records every box in order and installs itself while alive.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dialogs/message_box.h"

namespace testing_support {

struct RecordedBox {
  dialogs::BoxKind kind;
  std::string text;
  std::string caption;
  dialogs::BoxIcon icon;
};

class RecordingBoxes : public dialogs::MessageBoxes {
 public:
  RecordingBoxes() : previous_(dialogs::InstalledMessageBoxes()) { dialogs::InstallMessageBoxes(this); }
  ~RecordingBoxes() override { dialogs::InstallMessageBoxes(previous_); }
  void Show(dialogs::BoxKind kind, const std::string& text, const std::string& caption,
            dialogs::BoxIcon icon) override {
    boxes.push_back({kind, text, caption, icon});
    if (whileShown) whileShown(boxes.back());
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes) texts.push_back(b.text);
    return texts;
  }
  std::vector<RecordedBox> boxes;
  // Runs while a box is open, as what the window's message loop would deliver meanwhile.
  std::function<void(const RecordedBox&)> whileShown;

 private:
  dialogs::MessageBoxes* previous_;
};

}  // namespace testing_support
