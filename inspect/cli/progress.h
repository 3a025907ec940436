// How far a long run has got, for a person at a terminal: one line on
// standard error, written over in place as files are read and cleared before
// anything else is written on either stream, so that what a run prints is
// byte for byte what it prints without the line.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string_view>

// Whether a run shows its progress: only when standard error is a terminal
// (a tty, a console), where a person watches, and never with --json, whose
// reader is a program. A pipe or a file gets nothing of it.
bool ShowsProgress(bool error_is_terminal, bool json);

using ProgressClock = std::chrono::steady_clock;

// A few drawings a second at most: the first at once, each next one once
// `interval` has passed since the one before was drawn.
class ProgressThrottle {
 public:
  static constexpr ProgressClock::duration kInterval = std::chrono::milliseconds(250);

  explicit ProgressThrottle(ProgressClock::duration interval = kInterval) : interval_(interval) {}
  // Whether a drawing is due at `now`; if so, it counts as drawn.
  bool Due(ProgressClock::time_point now);

 private:
  ProgressClock::duration interval_;
  std::optional<ProgressClock::time_point> last_;
};

// The progress line over the run's two streams. The run writes through
// out() and err(), which clear the line before they pass anything on; the
// line itself is written to the stream under err(). Off until Enable.
class ProgressLine {
 public:
  using Now = std::function<ProgressClock::time_point()>;

  // `out` and `err` must outlive the line. `now` reads the clock:
  // steady_clock costs no system call on Linux (vDSO) or Windows
  // (QueryPerformanceCounter), so it can be read after every file.
  ProgressLine(std::ostream& out, std::ostream& err, Now now = ProgressClock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }

  void Enable() { enabled_ = true; }
  bool enabled() const { return enabled_; }

  // Whether a new drawing is due: the line is on, neither stream was left in
  // the middle of a line (which the line would overwrite), and the throttle
  // says so.
  bool Due();
  // Writes `text` (one short line, no line end) in the line's place. What
  // standard output holds is written first, so nothing comes after it.
  void Draw(std::string_view text);
  // Removes the line, if one is shown.
  void Clear();

 private:
  // A stream's buffer that clears the line before it passes anything on.
  class Clearing final : public std::streambuf {
   public:
    Clearing(std::streambuf& target, ProgressLine& line) : target_(target), line_(line) {}
    std::streambuf& target() { return target_; }
    bool mid_line() const { return mid_line_; }

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override { return target_.pubsync(); }

   private:
    std::streambuf& target_;
    ProgressLine& line_;
    bool mid_line_ = false;  // the last byte passed on did not end a line
  };

  Now now_;
  ProgressThrottle throttle_;
  bool enabled_ = false;
  std::size_t shown_ = 0;  // the width of the line shown; 0 when none is
  Clearing out_buffer_;
  Clearing err_buffer_;
  std::ostream out_;
  std::ostream err_;
};
