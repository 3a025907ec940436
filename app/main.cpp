#include "app/report.h"
#include "base/console.h"
#include "hostinfo/hardware_info.h"

int main() {
  PrepareConsole();
  HardwareInfo hardware;
  return RunReport([&hardware] { return hardware.GetFingerprint(); }, WriteStandardOutput,
                   WriteStandardError);
}
