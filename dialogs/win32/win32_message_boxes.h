// Message boxes on Win32: MessageBoxW for the window's box and the application box, and a question
// box of our own for Ask, whose buttons carry the answers' texts (MessageBoxW cannot name its buttons).
// Every box is modal to its owner, the dialog, while that is open, so no click reaches a handler while
// it is open; without one, MessageBoxW disables the thread's other windows (MB_TASKMODAL) and the
// question box stands alone. Posted messages still arrive: the box's loop dispatches them.
#pragma once

#include "dialogs/dialog_template.h"
#include "dialogs/message_box.h"

namespace dialogs {

class Win32Dialog;

class Win32MessageBoxes : public MessageBoxes {
 public:
  explicit Win32MessageBoxes(const Win32Dialog* owner = nullptr) : owner_(owner) {}
  void SetOwner(const Win32Dialog* owner) { owner_ = owner; }
  void Show(BoxKind kind, const std::string& text, const std::string& caption, BoxIcon icon) override;
  // A button per answer in order; the first is the default, which Enter, Esc and the close box choose.
  int Ask(const std::string& text, const std::string& caption, BoxIcon icon,
          const std::vector<std::string>& answers) override;

 private:
  void* OwnerWindow() const;
  const Win32Dialog* owner_;
};

// The question box's template, laid out for the text and answers in the layer's dialog font: the
// icon (when asked), the text wrapped at words, and a row of buttons below it (ids QuestionFirstAnswerId
// and on), centred.
constexpr int QuestionIconId = 20;
constexpr int QuestionTextId = 21;
constexpr int QuestionFirstAnswerId = 100;
DialogTemplate QuestionTemplate(const std::string& text, const std::string& caption, bool withIcon,
                                const std::vector<std::string>& answers);

}  // namespace dialogs
