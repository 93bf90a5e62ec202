// The program's flow: start-up in order, the request loop, the normal way
// out and the warning tone.
#include "app/visit.h"

#include "door/hingewrk.h"
#include "pc/crt.h"
#include "pc/dos.h"
#include "serial/hwfossil.h"

namespace reelgate {

using namespace hingewrk;

void REELGATE() {
  INITHINGEWORKS("HINGEWRK.CTL");
  hwfossil::ASYNC_INIT_FOSSIL();  // the visit goes on with or without a driver
  PROGNAME = "Reelgate - by Corvane";
  MORECHK = false;
  STATLINE = true;
  RERUN = false;
  INITALIZE();
  GETCONFIG();
  CHECKCONFIG();
  CONVERTCFG();
  pc::check(ERASE_FLAGFILE());  // the flag file tells of this visit only
  TOTFILES = 0;
  ERRYN = 0;
  ONE.close();
  OPENSCRN();
  DELETE();
  for (;;) {
    RERUN = false;
    GETNAME();
    if (RERUN) continue;
    GETVOL();
    RESTORE();
    RESTCHK();
  }
}

void INITALIZE() {
  SET_FOREGROUND(15);
  SCLRSCR();
  for (auto& name : FLAGGEDS) name.clear();
  for (auto& line : CFGS) line = " ";
  for (auto& ext : DELDIRS) ext = " ";
  for (auto& line : ERRYNS) line = " ";
  CFG = 0;
  DELDIR = 0;
}

void LATER() {
  SET_FOREGROUND(7);
  SET_BACKGROUND(0);
  SCLRSCR();
  hwfossil::ASYNC_DEINIT_FOSSIL();
  pc::Halt(1);
}

void BEEP() {
  pc::sound(360);
  pc::delay(650);
  pc::nosound();
}

Str<130> PADDED(std::string_view s, std::size_t width) {
  Str<130> text = s;
  while (text.length() < width && text.length() < text.capacity) text += ' ';
  return text;
}

void SPACES(int16_t count) {
  for (int16_t i = 1; i <= count; ++i) SWRITE(" ");
}

// The board name as a line, led by as many spaces as half_width less half
// its length.
void CENTRED(int16_t half_width) {
  SPACES(int16_t(half_width - int16_t(BOARDNMS.length() / 2)));
  SWRITELN(BOARDNMS);
}

void visit_startup() {
  for (auto& line : CFGS) line.clear();
  CFG = 0;
  BOARDNMS.clear();
  SYSPTHS.clear();
  TAPEPTHS.clear();
  RESTPTHS.clear();
  TOTVOL = 0;
  CALLLOGS.clear();
  FRONTSPC = 0;
  ENDSPC = 0;
  FLAGFILES.clear();
  for (auto& ext : DELDIRS) ext.clear();
  DELDIR = 0;
  TOTFILES = 0;
  for (auto& name : FLAGGEDS) name.clear();
  for (auto& line : DISPLAYS) line.clear();
  ERRYN = 0;
  E = 0;
  RESTFAILED = false;
  TAPERAN = false;
  TAPEERS.clear();
  EES.clear();
  BADNAMES.clear();
  BADVOLS.clear();
  OERRS.clear();
  TS.clear();
  RERUN = false;
  RESTNAMES.clear();
  RESTVOLS.clear();
  TAILS.clear();
  EX = H = V = FG = BG = 0;
  NES.clear();
  NN = 0;
  NNS = 0;
  FF = 0;
  TSTS.clear();
  TSTTRUE = TST = 0;
  for (auto& line : ERRYNS) line.clear();
  if (ONE.is_open()) ONE.close();
  if (THREE.is_open()) THREE.close();
}

}  // namespace reelgate
