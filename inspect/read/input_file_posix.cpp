// Files on Linux: open(2) with O_NONBLOCK, so that a FIFO without a writer or a
// device does not hang the run, and fstat(2) on the descriptor, so that what
// is checked is what is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "inspect/read/file_type_posix.h"
#include "inspect/read/input_file.h"

namespace {

[[noreturn]] void Throw(bool opening, std::string_view reason) {
  throw ReadError(opening, std::string(reason));
}

}  // namespace

InputFile::InputFile(const std::string& path, FollowLinks follow) {
  // O_NOFOLLOW concerns the last name of the path only; links among the folders before it are
  // still followed.
  const int flags =
      O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow == FollowLinks::kNo ? O_NOFOLLOW : 0);
  int fd = -1;
  do {
    fd = open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // With O_NOFOLLOW, ELOOP is how a link at the name shows itself. When links are followed it
    // means too many of them, so the system's own words are kept.
    Throw(true, errno == ELOOP && follow == FollowLinks::kNo ? "a symbolic link, not followed"
                                                             : std::strerror(errno));
  }
  handle_ = fd;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    // close may change errno, so it is saved first. The destructor does not run for a constructor
    // that throws, so each refusal from here on closes the descriptor itself.
    const int error = errno;
    close(fd);
    Throw(false, std::strerror(error));
  }
  if (S_ISDIR(status.st_mode)) {
    close(fd);
    Throw(false, "a folder, not a file");
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    throw ReadError(
        false, "not a regular file (" + std::string(SpecialFileType(status.st_mode)) + ")", true);
  }
  // An inode number is unique only within its device, so both are kept.
  identity_ = {static_cast<std::uint64_t>(status.st_dev),
               static_cast<std::uint64_t>(status.st_ino)};
  size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() {
  close(static_cast<int>(handle_));
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // pread takes its own offset and leaves Read's position alone. If 100 bytes are wanted at 4096
    // and 60 come, the next turn asks for 40 at 4156.
    const ssize_t got = pread(static_cast<int>(handle_), buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + done));
    if (got == 0) {
      break;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      Throw(false, std::strerror(errno));
    }
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t InputFile::Read(std::span<char> buffer) {
  while (true) {
    const ssize_t got = read(static_cast<int>(handle_), buffer.data(), buffer.size());
    // A short count is returned as it is, without another try: only 0, for a buffer that is not
    // empty, means the end of the file.
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      Throw(false, std::strerror(errno));
    }
  }
}
