// The door layer's screen and system utilities: display adapter, cursor
// shape, saving and restoring the local text screen, small text services.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/str.h"

namespace hwutil {

enum ADAPTERTYPE : uint8_t { MDA = 0, CGA = 1, EGAMONO = 2, EGACOLOR = 3 };
using SCREENTYPE = std::array<uint8_t, 4000>;

extern SCREENTYPE* SCREEN;
extern int16_t X, Y;
extern bool HEXON;
extern char CH;
extern uint16_t DOS_MAJOR, DOS_MINOR;

std::string HEX(uint8_t i);
void HEXFILT(util::Str<255>& s);
std::string VA(int16_t n);
std::string STU(std::string_view s);
bool EXIST(std::string_view file_name);
bool ISEGA();
ADAPTERTYPE QUERYADAPTERTYPE();
void CURSOROFF();
int16_t DETERMINEPOINTS();
void CURSORON();
uint16_t SCREENADDRESS();
void SAVESCREEN();
void RESTORESCREEN();
uint16_t DOSVER(uint16_t& minor);

void startup();  // the unit's start-up step

}  // namespace hwutil
