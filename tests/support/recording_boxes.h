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
  std::vector<std::string> answers;  // a question's buttons; empty for a box with OK alone
};

class RecordingBoxes : public dialogs::MessageBoxes {
 public:
  RecordingBoxes() : previous_(dialogs::InstalledMessageBoxes()) { dialogs::InstallMessageBoxes(this); }
  ~RecordingBoxes() override { dialogs::InstallMessageBoxes(previous_); }
  void Show(dialogs::BoxKind kind, const std::string& text, const std::string& caption,
            dialogs::BoxIcon icon) override {
    boxes.push_back({kind, text, caption, icon, {}});
    if (whileShown) whileShown(boxes.back());
  }
  int Ask(const std::string& text, const std::string& caption, dialogs::BoxIcon icon,
          const std::vector<std::string>& answers) override {
    boxes.push_back({dialogs::BoxKind::Window, text, caption, icon, answers});
    if (whileShown) whileShown(boxes.back());
    return answer;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes) texts.push_back(b.text);
    return texts;
  }
  std::vector<RecordedBox> boxes;
  // Runs while a box is open, as what the window's message loop would deliver meanwhile.
  std::function<void(const RecordedBox&)> whileShown;
  // What every question is answered with: the index of the answer.
  int answer = 0;

 private:
  dialogs::MessageBoxes* previous_;
};

}  // namespace testing_support
