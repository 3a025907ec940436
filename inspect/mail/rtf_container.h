// RTF documents attached to a mail (application/rtf, text/rtf, a name
// ending in .rtf): a licensee may type a report into a request form saved
// as RTF. The body is read for what a word processor shows, through the
// outlook room's RTF reader (rtf_text.h), which reads Outlook's RTF bodies
// too: its text, or the HTML it encapsulates, is handed on as a text of
// the part. Groups nested too deep and bytes in a code page that cannot be
// read as ASCII are named. A part so named that is no RTF is read as the
// text it is, else named undecodable.
#pragma once

#include <cstddef>

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"

class RtfContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  // A form with a logo holds the picture as hexadecimal: not cut at the
  // size of a text part. What its text comes to is held to that size.
  std::size_t largest_body() const override { return mail::kLargestRtfDocument; }
};
