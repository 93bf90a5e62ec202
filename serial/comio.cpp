/*
 * Routes each serial operation to the FOSSIL back end or the built-in UART driver, whichever
 * ASYNCIOTYPE names; BIOS has no operations, so with it sends do nothing and queries answer false
 * or 0. ASYNCSELECTFOSSIL and ASYNCSELECTINTERNAL only record the choice, so they must come before
 * ASYNCSELECTPORT. ASYNCSELECTPORT shuts down the chosen back end's port, opens the one in COMPORT
 * and keeps the result in INITOK. Every later call reaches the port through COMPORT.
 */
#include "serial/comio.h"

#include "serial/async.h"
#include "serial/hwfossil.h"

namespace comio {

ASYNCIOTYPES ASYNCIOTYPE = INTERNAL;
// Counts from 1 for both back ends; ASYNCSELECTPORT hands the FOSSIL n - 1, so 1 becomes its port
// 0.
uint16_t COMPORT = 1;
bool INITOK = false;
// Ring sizes for OPENCOM; a change takes effect only at the next ASYNCSELECTPORT.
uint16_t INTERNALINSIZE = 2048;
uint16_t INTERNALOUTSIZE = 256;

namespace {

// The built-in driver's port for COMPORT. It takes a byte; a number that
// does not fit one is no port at all (rather than its low byte, which
// would turn 257 into COM1).
uint8_t internal_port() { return COMPORT <= 0xFF ? uint8_t(COMPORT) : 0; }

}  // namespace

void ASYNCSELECTFOSSIL() { ASYNCIOTYPE = FOSSIL; }

void ASYNCSELECTINTERNAL() { ASYNCIOTYPE = INTERNAL; }

void ASYNCSELECTPORT(uint16_t n) {
  COMPORT = n;
  switch (ASYNCIOTYPE) {
    case FOSSIL:
      hwfossil::ASYNC_DEINIT_FOSSIL();
      hwfossil::PORT_NUM = int16_t(n - 1);
      INITOK = hwfossil::ASYNC_INIT_FOSSIL();
      break;
    case INTERNAL:
      async::CLOSEALLCOMS();
      INITOK = async::OPENCOM(internal_port(), INTERNALINSIZE, INTERNALOUTSIZE);
      break;
    default: break;  // BIOS: a back end without operations
  }
}

void ASYNCSETBAUD(uint16_t n) {
  switch (ASYNCIOTYPE) {
    case FOSSIL: hwfossil::ASYNC_SET_BAUD(int16_t(n)); break;
    case INTERNAL: async::COMPARAMS(internal_port(), n, 8, 'N', 1); break;
    default: break;
  }
}

void ASYNCSENDCHAR(char ch) {
  switch (ASYNCIOTYPE) {
    case FOSSIL: hwfossil::ASYNC_SEND(ch); break;
    case INTERNAL: async::COMWRITECHW(internal_port(), ch); break;
    default: break;
  }
}

void ASYNCRECEIVECHAR(char& ch) {
  switch (ASYNCIOTYPE) {
    // ASYNC_RECEIVE stores 0 in ch when no byte waits, and its result is dropped.
    case FOSSIL: hwfossil::ASYNC_RECEIVE(ch); break;
    case INTERNAL: ch = async::COMREADCH(internal_port()); break;
    default: ch = 0; break;
  }
}

bool ASYNCCHARPRESENT() {
  switch (ASYNCIOTYPE) {
    case FOSSIL: return hwfossil::ASYNC_BUFFER_CHECK();
    case INTERNAL: {
      // The range and open checks come first because C_PORTOPEN and C_INSIZE hold only ports 0..4.
      // A byte waits when COMBUFFERLEFT reports less than the whole input ring free.
      uint8_t port = internal_port();
      return port >= 1 && port <= async::C_MAXCOM && async::C_PORTOPEN[port] &&
             async::COMBUFFERLEFT(port, 'I') < async::C_INSIZE[port];
    }
    default: return false;
  }
}

bool ASYNCCARRIERPRESENT() {
  switch (ASYNCIOTYPE) {
    case FOSSIL: return hwfossil::ASYNC_CARRIER_PRESENT();
    case INTERNAL: return async::DCDSTAT(internal_port());
    default: return false;
  }
}

void ASYNCFLUSHOUTPUT() {
  switch (ASYNCIOTYPE) {
    case FOSSIL: hwfossil::ASYNC_FLUSH_OUTPUT(); break;
    case INTERNAL: async::COMWAITFORCLEAR(internal_port()); break;
    default: break;
  }
}

void ASYNCPURGEOUTPUT() {
  switch (ASYNCIOTYPE) {
    case FOSSIL: hwfossil::ASYNC_PURGE_OUTPUT(); break;
    case INTERNAL: async::CLEARCOM(internal_port(), 'O'); break;
    default: break;
  }
}

void ASYNCCLOSEUP() {
  switch (ASYNCIOTYPE) {
    case FOSSIL: hwfossil::ASYNC_DEINIT_FOSSIL(); break;
    case INTERNAL: async::CLOSEALLCOMS(); break;
    default: break;
  }
}

void startup() {
  ASYNCIOTYPE = INTERNAL;
  COMPORT = 1;
  INITOK = false;
  INTERNALINSIZE = 2048;
  INTERNALOUTSIZE = 256;
}

}  // namespace comio
