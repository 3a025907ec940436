// The seam where formats that hold mails and parts plug into the MIME
// structure: a container is a producer of parts and of mails.
//
// When a part's header fields have been read, the MIME structure asks each
// container it was given (MimeReading::containers; the reader's own are
// MailContainers(), mail_containers.h) whether the part is one of its; the first
// that holds it is opened on it, and what it produces goes into the
// structure's one stream of events (TextSink: MailStart, Text, Unread,
// MailEnd), under the structure's limits (kMostMailDepth, the part size).
// A container reads its part in one of two ways:
// - as a mail in the file's own lines (ContainerEvents::MailInLines):
//   message/rfc822 is the first container (message_container.cpp), which
//   the structure reads on as it reads the file's mail;
// - as bytes (ContainerEvents::BodyBytes): the structure undoes the part's
//   transfer encoding and hands the body to Container::Read, which produces
//   mails and texts into a ContainerOutput. A format of its own (an Outlook
//   item, a TNEF attachment, a zip) is a new file with such a Container, and
//   a line in MailContainers(); the MIME parser is not edited.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "inspect/mail/mail_events.h"
#include "inspect/text/work_budget.h"

// What a part's header fields say, as containers choose by.
struct PartHead {
  std::string_view media_type;  // lower case; the default where none is given
  std::string_view filename;    // UTF-8; empty without one
  // The transfer encoding is the identity (7bit, 8bit, binary, none): the
  // body is the file's own lines as they stand.
  bool identity = true;
};

// What an open container produces into the MIME structure.
class ContainerEvents {
 public:
  // The part's body is a mail in the file's own lines: its header fields
  // come next, and the structure reads them and its body as it reads the
  // file's mail, one level deeper (a part past kMostMailDepth is unread,
  // kTooDeep). The mail ends with the part.
  virtual void MailInLines() = 0;
  // The part's body is bytes for the container: its transfer encoding is
  // undone, and it is held (to the part size limit, else it is unread,
  // kPartTooLarge) and handed to Container::Read whole when the part ends.
  virtual void BodyBytes() = 0;

 protected:
  ~ContainerEvents() = default;
};

// A text that a container found in its part's bytes.
struct ContainedText {
  std::string_view bytes;
  std::string_view charset;     // named as in a MIME charset parameter; empty: US-ASCII
  std::string_view media_type;  // lower case: "text/plain", "text/html"
  std::string_view filename;    // UTF-8; empty without one
};

// What a container that reads bytes produces, in order. Its texts reach the
// sink as the MIME structure's own do: the charset and HTML undone, under
// the part size limit, inside the mails it began.
class ContainerOutput {
 public:
  // A mail in the part (an Outlook item, an attached message): the texts
  // up to its EndMail are its. Returns its origin to fill in, or null when
  // it would be deeper than kMostMailDepth: it is named unread (kTooDeep)
  // and nothing up to its EndMail is read. Every BeginMail has its EndMail,
  // a refused one too, or the levels after it are counted one too deep.
  virtual MailOrigin* BeginMail() = 0;
  virtual void EndMail() = 0;
  virtual void Text(const ContainedText& text) = 0;
  // A MIME entity in the part's bytes, header fields first: an attached
  // mail (.eml), or the content S/MIME signs. `own_mail`: it is a mail of
  // its own, one level deeper (a forwarded mail), whose header fields give
  // its origin; else a part of the mail being read. It is read as the
  // structure reads the file's parts, with the containers, under the same
  // limits; each entity read within another counts as a level.
  virtual void Entity(std::string_view bytes, bool own_mail) = 0;
  // Something in the part that could hold a report and is not read.
  virtual void Unread(UnreadReason why, std::string_view detail) = 0;
  // The part's file name, else its media type: what its contents are
  // named within.
  virtual std::string_view part_name() const = 0;
  // The part's media type and file name, as its header fields gave them.
  virtual PartHead part_head() const = 0;
  // The work the file being read may still cost: every reader of what it
  // holds, at every level, takes from this one budget what it reads,
  // copies or expands, and names what is past it.
  virtual WorkBudget& budget() = 0;

 protected:
  ~ContainerOutput() = default;
};

class Container {
 public:
  virtual ~Container() = default;
  // Whether a part with these header fields is one of this container's.
  virtual bool Holds(const PartHead& part) const = 0;
  // The part's body begins (its header fields are read).
  virtual void Open(const PartHead& part, ContainerEvents& events) const = 0;
  // The body of a part opened with BodyBytes, its transfer encoding undone;
  // valid during the call. Mails it leaves open end with it.
  virtual void Read(std::string_view body, ContainerOutput& output) const;
  // How many of a body's first bytes Look is shown, once, while the body
  // is being held.
  static constexpr std::size_t kFirstBytes = 4096;
  // What the structure does with a body, by its first bytes.
  struct FirstLook {
    enum class Verdict {
      kHold,      // held (to `largest`, 0: largest_body()) and handed to Read
      kText,      // read as a text part is (`html`: as the text a browser shows)
      kPassOver,  // passed over without a word
      kName,      // named unread (`reason`; `detail` after the part's name), not held
    };
    Verdict verdict = Verdict::kHold;
    std::size_t largest = 0;
    bool html = false;
    UnreadReason reason = UnreadReason::kNotRead;
    std::string_view detail;
  };
  // Asked once with the body's first kFirstBytes bytes, or with all of it
  // (`whole`) when it is shorter, before any of it is handed to Read.
  virtual FirstLook Look(std::string_view /*start*/, bool /*whole*/,
                         const PartHead& /*part*/) const {
    return {};
  }
  // The most bytes of a body held for Read; 0: the structure's part size
  // limit. A format that cannot be read in pieces (an Outlook item) says
  // its own.
  virtual std::size_t largest_body() const { return 0; }
};
