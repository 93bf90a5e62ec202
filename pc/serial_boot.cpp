#include "pc/serial_boot.h"

namespace pc {

void boot_serial_devices() {}
void boot_serial_virtual() {}
void shutdown_serial_devices() {}

}  // namespace pc
