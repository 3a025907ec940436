// The standard streams of the programs, without iostreams: the report and the
// error line are written whole with the operating system's own calls, so the
// program runs no stream start-up and a failed write is seen as one.
#pragma once

#include <string>
#include <string_view>

// Prepares the standard streams so that a failed write of the report is seen
// as an error by the program rather than ending it silently, and, on
// Windows, so that standard input is read as the bytes it holds.
void PrepareConsole();

// Writes all of `text` (UTF-8) to standard output or standard error,
// retrying after partial writes and interruptions. On Windows every "\n"
// becomes "\r\n", as a console program's text-mode stream writes it, and a
// stream that is a console is given the text as UTF-16 (WriteConsoleW), so
// that every letter shows whatever the console's code page; a pipe or a file
// gets the UTF-8 bytes. A text that ends inside a UTF-8 sequence shows that
// sequence as U+FFFD on a console: write whole texts. Returns false when the
// text could not be written whole (a full disk, a closed pipe, no such
// stream).
bool WriteStandardOutput(std::string_view text);
bool WriteStandardError(std::string_view text);

// Whether standard error is a terminal a person watches: a tty on Linux, a
// console on Windows; not a pipe, a file or a pseudo-console of another
// kind.
bool StandardErrorIsTerminal();

// `text` with every "\n" written as "\r\n": the line ends Windows users get.
std::string WithCrlfLineEnds(std::string_view text);
