/*
 * Wraps two stream buffers so that text written through either stream first blanks the progress
 * line, then goes on to the real buffer. Drawing and blanking write to the error stream's real
 * buffer directly, so they neither set off a clearing nor change mid_line_. Both sides share
 * shown_, which Draw raises and Clear resets.
 */
#include "inspect/cli/progress.h"

#include <algorithm>
#include <string>

bool ShowsProgress(bool error_is_terminal, bool json) {
  return error_is_terminal && !json;
}

bool ProgressThrottle::Due(ProgressClock::time_point now) {
  // A refusal leaves last_ alone: after a drawing at 0 ms, 249 ms is refused and 250 ms is due.
  if (last_ && now - *last_ < interval_) {
    return false;
  }
  last_ = now;
  return true;
}

ProgressLine::ProgressLine(std::ostream& out, std::ostream& err, Now now)
    : now_(std::move(now)),
      out_buffer_(*out.rdbuf(), *this),
      err_buffer_(*err.rdbuf(), *this),
      out_(&out_buffer_),
      err_(&err_buffer_) {
  // std::cerr's flushing after each output (unitbuf), and of standard
  // output before it (tie).
  out_.flags(out.flags());
  err_.flags(err.flags());
  if (err.tie() == &out) {
    err_.tie(&out_);
  }
}

ProgressLine::~ProgressLine() {
  Clear();
}

bool ProgressLine::Due() {
  // The throttle comes last because asking it uses up the interval; a drawing held back by an
  // unfinished line must not.
  return enabled_ && !out_buffer_.mid_line() && !err_buffer_.mid_line() && throttle_.Due(now_());
}

void ProgressLine::Draw(std::string_view text) {
  out_buffer_.target().pubsync();
  std::string line = "\r";
  line.append(text);
  // Spaces over what is left of a longer line drawn before.
  if (text.size() < shown_) {
    line.append(shown_ - text.size(), ' ');
  }
  std::streambuf& err = err_buffer_.target();
  err.sputn(line.data(), static_cast<std::streamsize>(line.size()));
  err.pubsync();
  // Padding counts as shown: 15 bytes over 20 add 5 spaces and leave 20 to blank.
  shown_ = std::max(text.size(), shown_);
}

void ProgressLine::Clear() {
  if (shown_ == 0) {
    return;
  }
  std::string blank = "\r";
  blank.append(shown_, ' ');
  blank.push_back('\r');
  shown_ = 0;
  std::streambuf& err = err_buffer_.target();
  err.sputn(blank.data(), static_cast<std::streamsize>(blank.size()));
  err.pubsync();
}

ProgressLine::Clearing::int_type ProgressLine::Clearing::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  line_.Clear();
  const int_type put = target_.sputc(traits_type::to_char_type(c));
  if (!traits_type::eq_int_type(put, traits_type::eof())) {
    mid_line_ = traits_type::to_char_type(c) != '\n';
  }
  return put;
}

std::streamsize ProgressLine::Clearing::xsputn(const char* text, std::streamsize count) {
  if (count <= 0) {
    return 0;
  }
  line_.Clear();
  const std::streamsize put = target_.sputn(text, count);
  if (put > 0) {
    // Judged by the last byte the target took, which a short write puts before the end of the
    // text.
    mid_line_ = text[put - 1] != '\n';
  }
  return put;
}
