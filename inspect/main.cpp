#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/console.h"
#include "inspect/cli/cli.h"

int main(int argc, char** argv) {
  PrepareConsole();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunInspect(arguments, std::cin, std::cout, std::cerr,
                    [](const char* name) -> std::optional<std::string> {
                      const char* value = std::getenv(name);
                      if (value == nullptr) {
                        return std::nullopt;
                      }
                      return std::string(value);
                    });
}
