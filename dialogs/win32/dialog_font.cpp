// Measuring in a template's font on a screen device context.
#include "dialogs/win32/dialog_font.h"

#include <windows.h>

#include "platform/win32/utf16_text.h"

namespace dialogs {
namespace {

// The screen's device context with the template's font selected, for the measurements.
class FontContext {
 public:
  // Holds its handles for one measurement. A failed step leaves the later members null, and the
  // destructor releases just what was obtained.
  explicit FontContext(const DialogTemplate& dialog) : dc_(GetDC(nullptr)) {
    if (dc_ == nullptr) return;
    const int points = dialog.fontPointSize > 0 ? dialog.fontPointSize : 8;
    const std::wstring face = platform::ShownWide(dialog.fontName.empty() ? std::string("MS Sans Serif")
                                                                          : dialog.fontName);
    // A negative height asks for the character height without internal leading, which is how a
    // point size is meant. At 96 pixels per inch, 8 points give MulDiv(8, 96, 72) = 11, so the
    // height passed is -11.
    font_ = CreateFontW(-MulDiv(points, GetDeviceCaps(dc_, LOGPIXELSY), 72), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                        DEFAULT_CHARSET, 0, 0, PROOF_QUALITY, FF_DONTCARE, face.c_str());
    if (font_ != nullptr) old_ = SelectObject(dc_, font_);
  }
  ~FontContext() {
    // GDI does not delete a font that is still selected, so the old one goes back in before
    // DeleteObject, and the context is released last.
    if (old_ != nullptr) SelectObject(dc_, old_);
    if (font_ != nullptr) DeleteObject(font_);
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  FontContext(const FontContext&) = delete;
  FontContext& operator=(const FontContext&) = delete;

  // Null when either the context or the font is missing, so callers need one test for both
  // failures.
  HDC Dc() const { return font_ != nullptr ? dc_ : nullptr; }

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

DialogBaseUnits Measure(HDC dc) {
  static const wchar_t Alphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE size{};
  TEXTMETRICW metrics{};
  if (!GetTextExtentPoint32W(dc, Alphabet, 52, &size) || !GetTextMetricsW(dc, &metrics)) return {};
  return {AverageCharWidth(size.cx), metrics.tmHeight};
}

// Division rounded up, so the units never cover fewer pixels than were measured. With 50 pixels
// and a base of 6 per 4 units, (200 + 5) / 6 gives 34 units, or 51 pixels; 33 would cut off half a
// pixel. perFour must be above zero.
int UnitsUp(int pixels, int perFour, int units) { return (pixels * units + perFour - 1) / perFour; }

}  // namespace

DialogBaseUnits MeasureBaseUnits(const DialogTemplate& dialog) {
  FontContext context(dialog);
  return context.Dc() ? Measure(context.Dc()) : DialogBaseUnits{};
}

DialogRect MeasureTextUnits(const DialogTemplate& dialog, const std::string& text, int maxWidth) {
  FontContext context(dialog);
  if (context.Dc() == nullptr) return {};
  const DialogBaseUnits base = Measure(context.Dc());
  if (base.x == 0 || base.y == 0) return {};
  // Just the width limits the text: DT_CALCRECT draws nothing and writes the extent needed back
  // into room, so the bottom can start at 0.
  RECT room{0, 0, HorizontalPixels(maxWidth, base), 0};
  const std::wstring wide = platform::ShownWide(text);
  DrawTextW(context.Dc(), wide.c_str(), static_cast<int>(wide.size()), &room,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  return {0, 0, UnitsUp(room.right - room.left, base.x, 4), UnitsUp(room.bottom - room.top, base.y, 8)};
}

}  // namespace dialogs
