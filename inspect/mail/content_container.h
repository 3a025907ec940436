// Every part that is not a text, a mail in the file's lines or S/MIME's:
// its bytes are held as far as its first kilobytes, which say what it is
// (content_kind.h), then read by the one dispatch (ReadPart,
// nested_formats.h), passed over (a picture), named (an unknown binary), or
// read as a text part is (a log sent as application/octet-stream).
#pragma once

#include <cstddef>

#include "inspect/mail/container.h"
#include "inspect/mail/content_kind.h"
#include "inspect/mail/mail_limits.h"

class ContentContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  FirstLook Look(std::string_view start, bool whole, const PartHead& part) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  // The most of any kind held whole; Look says each kind's own.
  std::size_t largest_body() const override;
};
