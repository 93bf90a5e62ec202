// The built-in serial driver for 8250/16450 UARTs: an interrupt handler
// fills a receive ring and empties a transmit ring; the door's main line
// only touches the rings. Four ports, one handler for all of them, RTS/CTS
// and XON/XOFF flow control switchable per port (the door leaves it off).
#pragma once
#include <cstdint>

#include "pc/cpu.h"

namespace async {

constexpr uint8_t C_MAXCOM = 4;   // highest port number served
constexpr uint8_t C_MAXPORT = 4;  // bound for open, close and line set-up
constexpr int32_t C_MINBAUD = 50;
constexpr int32_t C_MAXBAUD = 115200;

// Register offsets from a UART's base port.
constexpr uint16_t C_IER = 1, C_IIR = 2, C_LCR = 3, C_MCR = 4, C_LSR = 5, C_MSR = 6;

// Line control codes.
constexpr uint8_t C_NOPARITY = 0x00, C_ODDPARITY = 0x08, C_EVENPARITY = 0x18, C_MARKPARITY = 0x28,
                  C_SPACEPARITY = 0x38;
constexpr uint8_t C_STOPBIT1 = 0x00, C_STOPBIT2 = 0x04;

// Fixed tables, indexed by port 1..4 (entry 0 unused).
extern const uint16_t C_PORTADDR[C_MAXCOM + 1];
extern const uint8_t C_PORTINT[C_MAXCOM + 1];

// Per-port state, indexed by port 1..4.
extern bool C_PORTOPEN[C_MAXCOM + 1];
extern uint8_t* C_INBUFPTR[C_MAXCOM + 1];
extern uint8_t* C_OUTBUFPTR[C_MAXCOM + 1];
extern uint16_t C_INSIZE[C_MAXCOM + 1], C_OUTSIZE[C_MAXCOM + 1];
extern uint16_t C_INHEAD[C_MAXCOM + 1], C_OUTHEAD[C_MAXCOM + 1];
extern uint16_t C_INTAIL[C_MAXCOM + 1], C_OUTTAIL[C_MAXCOM + 1];
extern uint16_t C_RTSON[C_MAXCOM + 1], C_RTSOFF[C_MAXCOM + 1];
extern uint8_t C_STARTCHAR[C_MAXCOM + 1], C_STOPCHAR[C_MAXCOM + 1];
extern uint8_t C_STATUS[C_MAXCOM + 1];
extern uint8_t C_CTRL[C_MAXCOM + 1];

// Driver-wide state. C_OLDINTVEC is indexed by IRQ line.
extern pc::InterruptHandler C_OLDINTVEC[C_MAXCOM + 1];
extern uint8_t OLDIER;

bool OPENCOM(uint8_t COMPORT, uint16_t INBUFFERSIZE, uint16_t OUTBUFFERSIZE);
void COMPARAMS(uint8_t COMPORT, int32_t BAUD, uint8_t WORDSIZE, char PARITY, uint8_t STOPBITS);
void CLOSECOM(uint8_t COMPORT);
void CLOSEALLCOMS();
char COMREADCH(uint8_t COMPORT);
char COMREADCHW(uint8_t COMPORT);
void COMWRITECH(uint8_t COMPORT, char CH);
void COMWRITECHW(uint8_t COMPORT, char CH);
uint16_t COMBUFFERLEFT(uint8_t COMPORT, char IO);
void COMWAITFORCLEAR(uint8_t COMPORT);
void CLEARCOM(uint8_t COMPORT, char IO);
bool DCDSTAT(uint8_t COMPORT);
void INT_HANDLER();

void startup();  // the unit's start-up step: every port closed

}  // namespace async
