// Message boxes as the tools show them: the window's own box and the application box.
// Logic calls ShowWindowBox/ShowAppBox; the window, the CLI and the tests install their own form.
//
// Threads: the window's thread only (the CLI's main thread); workers post messages instead.
#pragma once

#include <string>
#include <vector>

namespace dialogs {

enum class BoxIcon { None, Information, Exclamation, Error };

enum class BoxKind {
  Window,       // owned by the dialog, caption given by the caller
  Application,  // caption is the program's title
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Modal: returns when the user has dismissed the box (at once for non-interactive forms).
  virtual void Show(BoxKind kind, const std::string& text, const std::string& caption, BoxIcon icon) = 0;
  // The window's own box with a button per answer, in order; the first is the default, which Enter
  // and Esc choose. Returns the index of the answer chosen. Forms that cannot ask show the text and
  // take the default.
  virtual int Ask(const std::string& text, const std::string& caption, BoxIcon icon,
                  const std::vector<std::string>& answers);
};

// Process-wide form in use; null means boxes go to stderr.
void InstallMessageBoxes(MessageBoxes* boxes);
MessageBoxes* InstalledMessageBoxes();

// The program's title, the caption of application boxes (the executable's name without extension).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

void ShowWindowBox(const std::string& text, const std::string& caption, BoxIcon icon = BoxIcon::None);
void ShowAppBox(const std::string& text, BoxIcon icon = BoxIcon::Exclamation);
int AskWindowBox(const std::string& text, const std::string& caption, BoxIcon icon,
                 const std::vector<std::string>& answers);

// Prints "caption: text" on stderr; the form for programs without a window.
class StderrMessageBoxes : public MessageBoxes {
 public:
  void Show(BoxKind kind, const std::string& text, const std::string& caption, BoxIcon icon) override;
};

}  // namespace dialogs
