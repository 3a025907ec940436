// Writes an archive like a vendor's support desk keeps, for scripts/bench.sh:
// COUNT files in folders of a thousand, made with the program's own encoder
// and report layout and the build's key.
//   - reports quoted in a mail reply, with CRLF line ends, each of its own
//     machine: random product UUID, one to three random addresses, one of a
//     few processor signatures;
//   - one file in ten an ordinary mail without a report;
//   - one in a hundred a later report of an earlier machine, with an address
//     added or removed.
// Prints the path of a report whose machine has such a later report, for
// `match`.
//
//   hf_make_archive FOLDER COUNT
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/report.h"
#include "base/console.h"
#include "fingerprint/fingerprint.h"
#include "fingerprint/layout.h"

namespace {

struct Machine {
  std::string uuid;
  std::vector<std::string> addresses;
  std::uint32_t edx = 0;
  std::uint32_t eax = 0;
};

constexpr std::uint32_t kSignatures[][2] = {
    {0xBFEBFBFF, 0x000906EA}, {0x178BFBFF, 0x00A20F10}, {0xBFEBFBFF, 0x000A0655},
    {0x178BFBFF, 0x00800F82}, {0xBFEBFBFF, 0x000806C1}, {0x1F8BFBFF, 0x00050657},
};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  std::string Hex(std::size_t digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < digits; ++i) {
      text.push_back(kDigits[random_() % 16]);
    }
    return text;
  }

  Machine NewMachine() {
    Machine machine;
    machine.uuid = Hex(32);
    const std::size_t count = 1 + random_() % 3;
    for (std::size_t i = 0; i < count; ++i) {
      machine.addresses.push_back(Hex(12));
    }
    const auto& signature = kSignatures[random_() % std::size(kSignatures)];
    machine.edx = signature[0];
    machine.eax = signature[1];
    return machine;
  }

  // The same machine later: an adapter added, or one of several removed.
  Machine Changed(Machine machine) {
    if (machine.addresses.size() > 1 && random_() % 2 == 0) {
      machine.addresses.erase(machine.addresses.begin() +
                              static_cast<long>(random_() % machine.addresses.size()));
    } else {
      machine.addresses.push_back(Hex(12));
    }
    return machine;
  }

  std::uint32_t Next() { return random_(); }

 private:
  std::mt19937 random_;
};

std::string Headers(std::size_t number, const char* subject) {
  return "From: licensee" + std::to_string(number) + "@example.org\nTo: licensing@example.com\n" +
         "Subject: " + subject + "\nDate: Mon, 2 Jan 2023 10:00:00 +0100\n" +
         "Content-Type: text/plain; charset=utf-8\n\n";
}

std::string ReportMail(std::size_t number, const Machine& machine) {
  const std::string plain =
      ComposePlainText(machine.uuid, {machine.addresses.begin(), machine.addresses.end()},
                       FormatCpuSignature(machine.edx, machine.eax));
  const std::string report = FormatReport(EncodeFingerprint(plain, FingerprintKey));
  std::string quoted;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = report.find('\n', start);
    quoted += "> " + report.substr(start, end - start + 1);
    start = end + 1;
  }
  return WithCrlfLineEnds(Headers(number, "Re: Licence application") +
                          "Dear licensing team,\n\nplease find the report of our server below.\n\n"
                          "Kind regards\nIT department\n\nOn Monday you wrote:\n" +
                          quoted);
}

std::string PlainMail(std::size_t number) {
  return WithCrlfLineEnds(
      Headers(number, "Invoice question") +
      "Hello,\n\nwe have a question about the invoice for our licences of last year.\n"
      "Could you send us a copy with our new address? Our purchasing department\n"
      "needs it for the annual audit, which starts next week.\n\n"
      "Thank you very much for your help.\n\nBest regards\nJane Doe\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hf_make_archive FOLDER COUNT\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::size_t count = std::strtoul(argv[2], nullptr, 10);
  Generator generator(20240101);
  std::vector<std::pair<Machine, std::string>> earlier;  // machines that may come back
  std::string searched;
  for (std::size_t i = 0; i < count; ++i) {
    const std::filesystem::path dir = folder / std::to_string(i / 1000);
    if (i % 1000 == 0) {
      std::filesystem::create_directories(dir);
    }
    const std::filesystem::path file = dir / ("mail" + std::to_string(i) + ".txt");
    std::string contents;
    const std::uint32_t kind = generator.Next() % 100;
    if (kind < 10) {
      contents = PlainMail(i);
    } else if (kind < 11 && !earlier.empty()) {
      const auto& [machine, path] = earlier[generator.Next() % earlier.size()];
      contents = ReportMail(i, generator.Changed(machine));
      if (searched.empty()) {
        searched = path;
      }
    } else {
      const Machine machine = generator.NewMachine();
      contents = ReportMail(i, machine);
      if (earlier.size() < 1000) {
        earlier.emplace_back(machine, file.string());
      }
    }
    std::ofstream(file, std::ios::binary) << contents;
  }
  std::printf("%s\n", searched.c_str());
  return 0;
}
