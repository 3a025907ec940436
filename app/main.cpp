/*
 * Computes and prints the report, then may wait for Enter; the status is kept until after the
 * wait.
 */
#include "app/close_prompt.h"
#include "app/report.h"
#include "base/console.h"
#include "hostinfo/hardware_info.h"

int main() {
  PrepareConsole();
  HardwareInfo hardware;
  const int status = RunReport([&hardware] { return hardware.GetFingerprint(); },
                               WriteStandardOutput, WriteStandardError);
  WaitBeforeClosingIfOwnConsole();
  return status;
}
