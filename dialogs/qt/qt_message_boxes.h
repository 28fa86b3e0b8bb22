// Message boxes on Qt: each box is application-modal and runs its own event loop until dismissed,
// so posted messages keep arriving while no click reaches another handler of the window.
#pragma once

#include <QPointer>
#include <QWidget>

#include "dialogs/message_box.h"

namespace dialogs {

class QtMessageBoxes : public MessageBoxes {
 public:
  // Boxes are owned by owner, which may be set later or be null, and centred on it; while it is not
  // shown yet, on the screen, where it will be placed.
  explicit QtMessageBoxes(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  void Show(BoxKind kind, const std::string& text, const std::string& caption, BoxIcon icon) override;
  int Ask(const std::string& text, const std::string& caption, BoxIcon icon,
          const std::vector<std::string>& answers) override;

 private:
  QPointer<QWidget> owner_;
};

}  // namespace dialogs
