// Process-wide message box form and the stderr form.
#include "dialogs/message_box.h"

#include <cstdio>

namespace dialogs {
namespace {
// Sends each box to one process-wide form: the show and ask functions use the installed object, or
// a static stderr form while this pointer is null. The pointer is not owned, so an installed form
// must stay alive until another form or null replaces it.
MessageBoxes* installed = nullptr;
// Being local to the function, the title is constructed on first use, so calls made during static
// initialisation also find it ready.
std::string& Title() {
  static std::string title = "kv5300";
  return title;
}
}  // namespace

void InstallMessageBoxes(MessageBoxes* boxes) { installed = boxes; }
MessageBoxes* InstalledMessageBoxes() { return installed; }

void SetApplicationTitle(const std::string& title) { Title() = title; }
const std::string& ApplicationTitle() { return Title(); }

void ShowWindowBox(const std::string& text, const std::string& caption, BoxIcon icon) {
  static StderrMessageBoxes fallback;
  (installed ? installed : &fallback)->Show(BoxKind::Window, text, caption, icon);
}

void ShowAppBox(const std::string& text, BoxIcon icon) {
  static StderrMessageBoxes fallback;
  (installed ? installed : &fallback)->Show(BoxKind::Application, text, ApplicationTitle(), icon);
}

int MessageBoxes::Ask(const std::string& text, const std::string& caption, BoxIcon icon,
                      const std::vector<std::string>&) {
  Show(BoxKind::Window, text, caption, icon);
  // Index 0 names the first answer, the default; it is returned even when the list is empty.
  return 0;
}

int AskWindowBox(const std::string& text, const std::string& caption, BoxIcon icon,
                 const std::vector<std::string>& answers) {
  static StderrMessageBoxes fallback;
  return (installed ? installed : &fallback)->Ask(text, caption, icon, answers);
}

void StderrMessageBoxes::Show(BoxKind, const std::string& text, const std::string& caption, BoxIcon) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace dialogs
