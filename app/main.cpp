#include <iostream>

#include "app/console.h"
#include "app/report.h"
#include "hostinfo/hardware_info.h"

int main() {
  PrepareConsole();
  HardwareInfo hardware;
  return RunReport([&hardware] { return hardware.GetFingerprint(); }, std::cout, std::cerr);
}
