// The flash tool window's message box.
#include "flash_tool/handlers/isp_box.h"

#include "dialogs/message_box.h"
#include "flash_tool/isp_box_caption.h"
#include "flash_tool/isp_control_ids.h"

namespace {

// The label the window shows beside the edit.
const char* RowName(int edit) {
  using namespace IspControlId;
  switch (edit) {
    case Firmware: return "Firmware";
    case Fonts: return "Fonts";
    case Headers: return "Headers";
    case Logo1: return "Logo 1";
    case Logo2: return "Logo 2";
    case Logo3: return "Logo 3";
    // An id outside the six path edits still gets a word, so PathTooLongText never appends a null
    // pointer.
    default: return "file";
  }
}

}  // namespace

void ShowIspBox(const std::string& text) { dialogs::ShowWindowBox(text, IspBoxCaption, dialogs::BoxIcon::Exclamation); }

std::string PathTooLongText(int edit, const std::string& path) {
  // The leading std::string makes every + a string concatenation. For Logo2 the text begins "The
  // Logo 2 path is longer than 999 characters"; the path comes last and uncut.
  return std::string("The ") + RowName(edit) + " path is longer than " + std::to_string(PathTextLimit) +
         " characters; move the file to a folder with a shorter path: " + path;
}
