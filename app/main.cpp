#include <iostream>

#include "app/close_prompt.h"
#include "app/console.h"
#include "app/report.h"
#include "hostinfo/hardware_info.h"

int main() {
  PrepareConsole();
  HardwareInfo hardware;
  const int status =
      RunReport([&hardware] { return hardware.GetFingerprint(); }, std::cout, std::cerr);
  WaitBeforeClosingIfOwnConsole();
  return status;
}
