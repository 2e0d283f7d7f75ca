#include "win/edit.h"

namespace win {

void Edit::Create(Form& form, const Bounds& bounds) {
  CreateWindowIn(form, L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, bounds, L"");
}

}  // namespace win
