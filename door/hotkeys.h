// The sysop's hot keys while the door waits for a key: Alt-letter actions
// from a table indexed by letter, the information screen, chat, the shell
// and the help screen.
#pragma once
#include <array>
#include <string>

namespace hingewrk {

using HOTKEYPROC = void (*)();
extern std::array<HOTKEYPROC, 26> ALTKEYS;          // "A" to "Z"
extern std::array<const std::string*, 26> ALTHELP;  // help line per letter
extern HOTKEYPROC PROC_CALL_PTR;

void SETUPALTKEYS();
void PROCESSALTKEYS(char& ch);
void SYSTEMINFO();
void FORCED_CHAT();
void DROPDOS();
void DROP_DOS();
void SHOWHELP();

}  // namespace hingewrk
