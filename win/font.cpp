#include "win/font.h"

#include "core/layout.h"
#include "win/gdi.h"

namespace win {

namespace {

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool IsFaceInstalled(const std::wstring& face) {
  LOGFONTW query = {};
  query.lfCharSet = DEFAULT_CHARSET;
  face.copy(query.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  ScopedGetDC screen(nullptr);
  EnumFontFamiliesExW(screen.get(), &query, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

}  // namespace

std::wstring InstalledFontFace(const std::wstring& wanted) {
  for (const std::wstring& face : {wanted, std::wstring(L"Microsoft Sans Serif"), std::wstring(L"Tahoma")}) {
    if (IsFaceInstalled(face)) return face;
  }
  LOGFONTW gui = {};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  return gui.lfFaceName;
}

FontHandle CreateFormFont(const std::wstring& face, int height_at_96_dpi, int dpi) {
  LOGFONTW font = {};
  font.lfHeight = layout::Scale(height_at_96_dpi, dpi);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  InstalledFontFace(face).copy(font.lfFaceName, LF_FACESIZE - 1);
  return FontHandle(CreateFontIndirectW(&font));
}

}  // namespace win
