// The FOSSIL back end of the serial line: each operation is one request, or
// two, to the resident FOSSIL driver on software interrupt 14h.
#pragma once
#include <cstdint>

namespace hwfossil {

// The driver's port number: 0 for COM1, 1 for COM2, ...; passed in DX.
extern int16_t PORT_NUM;

void ASYNC_SEND(char CH);                // 01h, waits for room
bool ASYNC_RECEIVE(char& CH);            // 03h, then 02h only when a byte waits
bool ASYNC_CARRIER_PRESENT();            // 03h, AL bit 7
bool ASYNC_BUFFER_CHECK();               // 03h, AH bit 0
bool ASYNC_INIT_FOSSIL();                // 04h, true on the signature 1954h
void ASYNC_DEINIT_FOSSIL();              // 05h
void ASYNC_FLUSH_OUTPUT();               // 08h, waits until sent
void ASYNC_PURGE_OUTPUT();               // 09h
void ASYNC_SET_BAUD(int16_t N);          // 00h, 8N1 at 300..19200 bit/s

void startup();  // the unit's start-up step

}  // namespace hwfossil
