// The caller's modem line as the rest of the door sees it: eleven
// operations in front of the FOSSIL back end or the built-in UART driver.
#pragma once
#include <cstdint>

namespace comio {

enum ASYNCIOTYPES : uint8_t { FOSSIL = 0, INTERNAL = 1, BIOS = 2 };

extern ASYNCIOTYPES ASYNCIOTYPE;
extern uint16_t COMPORT;
extern bool INITOK;
extern uint16_t INTERNALINSIZE;
extern uint16_t INTERNALOUTSIZE;

void ASYNCSELECTFOSSIL();
void ASYNCSELECTINTERNAL();
void ASYNCSELECTPORT(uint16_t n);
void ASYNCSETBAUD(uint16_t n);
void ASYNCSENDCHAR(char ch);
void ASYNCRECEIVECHAR(char& ch);
bool ASYNCCHARPRESENT();
bool ASYNCCARRIERPRESENT();
void ASYNCFLUSHOUTPUT();
void ASYNCPURGEOUTPUT();
void ASYNCCLOSEUP();

void startup();  // the unit's start-up step

}  // namespace comio
