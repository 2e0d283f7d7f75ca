#include "win/edit.h"

#include "core/texts.h"

namespace win {

void Edit::Create(Form& form, const Bounds& bounds) {
  CreateWindowIn(form, L"EDIT", text::kEdit, WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, bounds, L"");
}

}  // namespace win
