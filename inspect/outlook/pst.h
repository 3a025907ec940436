// Outlook's data files, .pst and .ost ([MS-PST]): the folder tree from the
// root folder, and each folder's messages, each read into the same
// OutlookMessage as a .msg file gives, with its recipients, attachments and
// embedded messages. This is the messaging layer; it reads through the
// tables and property contexts of pst_ltp.h, on the node database of
// pst_ndb.h.
//
// The file is read through a ByteSource, folder by folder and message by
// message: nothing but the message being read (to kMostPstMessageBytes) and
// the path to its folder is held, so a file of tens of GB costs what its
// largest message does. What cannot be read is a problem naming it: a
// folder's or a message's that does not decode is passed on, and the other
// folders and messages are read all the same.
#pragma once

#include <cstddef>
#include <string_view>

#include "inspect/outlook/outlook_message.h"
#include "inspect/outlook/pst_ndb.h"
#include "inspect/text/byte_source.h"

// The most bytes of one message, with its attachments and embedded
// messages: as many as of an Outlook item read whole.
inline constexpr std::size_t kMostPstMessageBytes = std::size_t{64} << 20;
// Folders within folders, as deep as the folder tree is followed.
inline constexpr std::size_t kMostPstFolderDepth = 64;

class PstVisitor {
 public:
  // A message of the folder `folder` ("Inbox/Licences": the names from the
  // top of the mailbox down, joined by '/', a '/' within a name written %2F
  // and a '%' %25), the `number`th of its contents table, counted from 1.
  virtual void Message(std::string_view folder, std::size_t number, OutlookMessage&& message) = 0;
  // Something of the file or of a folder that could hold messages and was
  // not read; `folder` empty for the file itself.
  virtual void Problem(std::string_view folder, const OutlookProblem& problem) = 0;
  // Whether the bytes of an attachment by value with this name and media
  // type are wanted. Those of one passed over by its kind (a picture, a
  // document) are then not read from the file at all: in a mailbox of
  // scanned invoices they are nearly all of it.
  virtual bool WantsAttachmentBytes(std::string_view /*name*/,
                                    std::string_view /*media_type*/) const {
    return true;
  }

 protected:
  ~PstVisitor() = default;
};

// Reads the folders and messages of the data file `source` holds into
// `visitor`, in the order of the folder tree: a folder's messages, then its
// folders. A source that is not an Outlook data file, or one in a version
// not read, gives one problem (kNotReadable). The bytes read are taken from
// `work` (work_budget.h), which the readers of what the file holds share;
// past it, the rest of the file is named.
void ReadPst(ByteSource& source, PstVisitor& visitor, WorkBudget& work);
// The same, with a budget of its own: the file's alone.
void ReadPst(ByteSource& source, PstVisitor& visitor);
