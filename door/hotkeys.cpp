// Placeholder until the hot-key unit lands: no hot keys.
#include "door/hotkeys.h"

namespace hingewrk {

std::array<HOTKEYPROC, 26> ALTKEYS{};
std::array<const std::string*, 26> ALTHELP{};
HOTKEYPROC PROC_CALL_PTR = nullptr;

void SETUPALTKEYS() {}
void PROCESSALTKEYS(char&) {}
void SYSTEMINFO() {}
void FORCED_CHAT() {}
void DROPDOS() {}
void DROP_DOS() {}
void SHOWHELP() {}

}  // namespace hingewrk
