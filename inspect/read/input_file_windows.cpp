// Files on Windows: CreateFileW on the UTF-16 path, with
// FILE_FLAG_OPEN_REPARSE_POINT where links are not to be followed, and the
// type checked on the handle.
#include <windows.h>

#include "inspect/read/input_file.h"
#include "inspect/read/path_windows.h"

namespace {

[[noreturn]] void Throw(bool opening, DWORD error) {
  throw ReadError(opening, SystemMessage(error));
}

[[noreturn]] void Throw(bool opening, std::string_view reason) {
  throw ReadError(opening, std::string(reason));
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

InputFile::InputFile(const std::string& path, FollowLinks follow) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open goes through to a link's target; with it the
  // link itself is opened, and the attribute check below can refuse it.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN |
                      (follow == FollowLinks::kNo ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Full sharing lets the open succeed while another program has the file open for writing, and
  // lets others rename or delete it meanwhile.
  const HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Throw(true, GetLastError());
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  BY_HANDLE_FILE_INFORMATION information{};
  // Asked before the file information, which a pipe or a device does not have. As the destructor
  // does not run after a throw here, each refusal closes the handle first.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    throw ReadError(false, "not a regular file (a pipe or a device)", true);
  }
  if (!GetFileInformationByHandle(file, &information)) {
    CloseHandle(file);
    Throw(false, "not a regular file");
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    Throw(false, "a folder, not a file");
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      follow == FollowLinks::kNo) {
    CloseHandle(file);
    Throw(true, "a symbolic link, not followed");
  }
  // The index comes in two 32-bit halves, the high one widened before the shift: high 1 and low 5
  // give 4294967301. It is unique only within its volume.
  identity_ = {information.dwVolumeSerialNumber,
               (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  size_ = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

InputFile::~InputFile() {
  CloseHandle(AsHandle(handle_));
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::size_t left = buffer.size() - done;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB and the loop does the rest.
    const DWORD want = left > 1u << 30 ? 1u << 30 : static_cast<DWORD>(left);
    const std::uint64_t at = offset + done;
    // On a handle opened for synchronous use, OVERLAPPED only gives the offset to read at, split
    // into halves. The read still moves the handle's position, so a later Read would go on from
    // there.
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(at);
    position.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(AsHandle(handle_), buffer.data() + done, want, &got, &position)) {
      const DWORD error = GetLastError();
      // A read given an offset at or past the end fails with this error instead of succeeding with
      // 0 bytes, so it ends the loop as the end of the file.
      if (error == ERROR_HANDLE_EOF) {
        break;
      }
      Throw(false, error);
    }
    if (got == 0) {
      break;
    }
    done += got;
  }
  return done;
}

std::size_t InputFile::Read(std::span<char> buffer) {
  DWORD got = 0;
  // A buffer over 1 GiB is filled only in part; the caller reads again until it gets 0.
  const DWORD want = buffer.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(buffer.size());
  if (!ReadFile(AsHandle(handle_), buffer.data(), want, &got, nullptr)) {
    Throw(false, GetLastError());
  }
  return got;
}
