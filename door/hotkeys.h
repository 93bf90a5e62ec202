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

// Extended key code (the scan code after a 0) to its letter, for codes 0 to
// 50; 0 where the code stands for no letter.
extern const std::array<char, 51> LETTERMAP;

void SETUPALTKEYS();
void PROCESSALTKEYS(char& ch);
void SYSTEMINFO();
void FORCED_CHAT();
void DROPDOS();
void DROP_DOS();
void SHOWHELP();

}  // namespace hingewrk
