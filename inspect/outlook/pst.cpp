/*
 * Walks the folder tree of a data file depth first from a fixed root node, handing each folder's
 * messages to the visitor before going into its subfolders. Reader owns the walk and what it has
 * to remember: the folders entered, the top folder and the notices given once. For each row of a
 * contents table it sets up a PstMessage, the source from which BuildOutlookMessage fills an
 * OutlookMessage. What fails within a message is recorded in that message, and what fails in a
 * folder's lists goes to the visitor. Two limits run side by side: a PstBudget for one message,
 * and the WorkBudget behind PstFile, whose end stops the walk.
 */
#include "inspect/outlook/pst.h"

#include <set>
#include <string>
#include <vector>

#include "inspect/outlook/code_page.h"
#include "inspect/outlook/little_endian.h"
#include "inspect/outlook/mapi_properties.h"
#include "inspect/outlook/pst_ltp.h"
#include "inspect/text/ascii_text.h"
#include "inspect/text/within.h"

namespace {

// Node identifiers ([MS-PST] 2.2.2.1, 2.4.1): the low five bits name the
// kind of node.
constexpr std::uint32_t kNidMessageStore = 0x21;
constexpr std::uint32_t kNidRootFolder = 0x122;
// The two tables of a message are subnodes of the message's own node and have the same identifier
// in each message, so they are looked up below that node and not in the file at large.
constexpr std::uint32_t kNidAttachmentTable = 0x671;
constexpr std::uint32_t kNidRecipientTable = 0x692;
constexpr std::uint32_t kNidNormalFolder = 0x02;
// A folder's tables share its identifier but for the kind in the low five bits: the root folder
// 0x122 has its list of subfolders at 0x12D and its list of messages at 0x12E.
constexpr std::uint32_t kNidHierarchyTable = 0x0D;
constexpr std::uint32_t kNidContentsTable = 0x0E;

// The most folders read of one file, and of one folder's list; the most
// attachments of one message. What is past them is named, not read.
constexpr std::size_t kMostFolders = 100000;
constexpr std::size_t kMostAttachments = 4096;

constexpr auto Le = LittleEndian32;

// The reason of a node or subnode that could not be had: the lookup's own
// (a checksum, the file's work spent), or a broken tree when it is simply
// not there.
OutlookUnread MissingOr(const OutlookProblem& problem) {
  // An empty detail is how a lookup says "not there" without an error, so a problem must be
  // cleared before the lookup whose outcome is judged here.
  return problem.detail.empty() ? OutlookUnread::kBrokenTree : problem.reason;
}

// A folder's name as a step of its path: '/' joins the steps, so a '/'
// within a name is written %2F, and '%' is written %25 that it may be.
std::string PathStep(std::string_view name) {
  // Escaping '%' as well keeps two names apart: "a/b" becomes "a%2Fb", while a folder really named
  // "a%2Fb" becomes "a%252Fb".
  std::string step;
  for (const char c : name) {
    if (c == '/') {
      step += "%2F";
    } else if (c == '%') {
      step += "%25";
    } else {
      step += c;
    }
  }
  return step;
}

// The rows of a table past the most that are read: "its folder list: 3
// folders past the first 100000".
std::string LeftOut(std::string_view where, std::size_t count, std::size_t most,
                    std::string_view what) {
  return Within(where, std::to_string(count) + " " + std::string(what) + " past the first " +
                           std::to_string(most));
}

// A message of the file, or one embedded in an attachment: its property
// context, recipient table and attachment table. `where` names it in
// problems: "" at the top, "attachment 1 (name)/" for the message embedded
// in the first row of the attachment table.
class PstMessage : public OutlookMessageSource {
 public:
  // `where` is put directly before the names of parts, so when it is not empty it has to end in
  // '/'. The file, visitor and budget are held by reference and must outlive this object.
  PstMessage(PstFile& file, const PstVisitor& visitor, const PstNode& node, std::string where,
             PstBudget& budget)
      : file_(file), visitor_(visitor), node_(node), where_(std::move(where)), budget_(budget) {}

  // False only when the property context itself cannot be loaded. A context that loads but has
  // broken entries still counts as read: Read adds their problems to the message, and the
  // properties it did get are kept.
  bool Properties(PropertyBag& properties, OutlookMessage& message) override {
    PstPropertyContext context(file_, node_);
    OutlookProblem problem{};
    if (!context.Load(budget_.left, problem)) {
      message.problems.push_back({problem.reason, Within(where_ + "properties", problem.detail)});
      return false;
    }
    // The heap is held in memory whole, so its size is charged before any value is copied out of
    // it.
    budget_.Spend(context.heap_size());
    context.Read(mapi::IsRead, properties, budget_, where_ + "properties", message.problems);
    return true;
  }

  void Parts(OutlookParts& parts) override {
    Recipients(parts);
    Attachments(parts);
  }

 private:
  void Recipients(OutlookParts& parts) {
    OutlookProblem problem{};
    const auto node = file_.Subnode(node_, kNidRecipientTable, problem);
    // No node and no detail means that the message has no recipient table, which is not a problem;
    // only a failed lookup is recorded.
    if (!node) {
      if (!problem.detail.empty()) {
        parts.message().problems.push_back(
            {problem.reason, Within(where_ + "recipients", problem.detail)});
      }
      return;
    }
    PstTable table(file_, *node, &node_);
    // The comma expression charges the heap between loading and reading: only if Load succeeded,
    // and before Cell draws on the same budget. `node_` goes along as the enclosing node, in whose
    // tree the table's own subnodes may lie.
    const bool read =
        table.Load(budget_.left, problem) && (budget_.Spend(table.heap_size()), true) &&
        table.Rows(
            [&](std::string_view row) {
              PropertyBag bag;
              // Cell matches a column by its whole tag, property and type together, so each text
              // property is asked for both as Unicode and as 8-bit text.
              for (const std::uint32_t tag : {mapi::Tag(mapi::kRecipientType, mapi::kInteger32),
                                              mapi::Tag(mapi::kSmtpAddress, mapi::kUnicode),
                                              mapi::Tag(mapi::kSmtpAddress, mapi::kString8),
                                              mapi::Tag(mapi::kAddressType, mapi::kUnicode),
                                              mapi::Tag(mapi::kAddressType, mapi::kString8),
                                              mapi::Tag(mapi::kEmailAddress, mapi::kUnicode),
                                              mapi::Tag(mapi::kEmailAddress, mapi::kString8)}) {
                OutlookProblem cell_problem{};
                if (auto value = table.Cell(row, tag, budget_, cell_problem)) {
                  // The upper half of a tag is the property and the lower half its type:
                  // 0x3001001F splits into 0x3001 and 0x001F.
                  bag.Add(static_cast<std::uint16_t>(tag >> 16),
                          static_cast<std::uint16_t>(tag & 0xFFFF), std::move(*value));
                }
              }
              // The result tells Rows whether to go on to the next row.
              return parts.Recipient(bag);
            },
            problem);
    if (!read) {
      parts.message().problems.push_back(
          {problem.reason, Within(where_ + "recipients", problem.detail)});
    }
  }

  void Attachments(OutlookParts& parts) {
    OutlookProblems& problems = parts.message().problems;
    OutlookProblem problem{};
    const auto node = file_.Subnode(node_, kNidAttachmentTable, problem);
    if (!node) {
      if (!problem.detail.empty()) {
        problems.push_back({problem.reason, Within(where_ + "attachments", problem.detail)});
      }
      return;
    }
    std::vector<std::uint32_t> rows;
    std::size_t left_out = 0;
    PstTable table(file_, *node, &node_);
    // The row ids are collected before any attachment is opened. If the table breaks off part way,
    // the ids gathered until then are still followed below. With 4100 rows, 4096 ids are kept and
    // `left_out` is 4.
    const bool read = table.Load(budget_.left, problem) &&
                      (budget_.Spend(table.heap_size()), true) &&
                      table.RowIds(kMostAttachments, rows, left_out, problem);
    if (!read) {
      problems.push_back({problem.reason, Within(where_ + "attachments", problem.detail)});
    }
    if (left_out > 0) {
      problems.push_back({OutlookUnread::kTooLarge, LeftOut(where_ + "attachments", left_out,
                                                            kMostAttachments, "attachments")});
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // Rows are counted from 0, and named counting from 1.
      const std::string path = where_ + "attachment " + std::to_string(i + 1);
      // Past the file's work, the rest is named once, with the file.
      if (file_.budget_left() == 0) {
        break;
      }
      // Cleared for each row, or MissingOr would report an earlier attachment's problem for one
      // that is simply missing.
      problem = {};
      // A row's id is itself the identifier of the attachment's subnode below the message.
      const auto attachment_node = file_.Subnode(node_, rows[i], problem);
      if (!attachment_node) {
        problems.push_back({MissingOr(problem),
                            Within(path, problem.detail.empty() ? "missing" : problem.detail)});
        continue;
      }
      PstPropertyContext context(file_, *attachment_node);
      if (!context.Load(budget_.left, problem)) {
        problems.push_back({problem.reason, Within(path, problem.detail)});
        continue;
      }
      budget_.Spend(context.heap_size());
      // The attachment's data last, and only when it is wanted: first what
      // names it.
      PropertyBag properties;
      const bool named = context.Read(
          [](std::uint16_t id) { return id != mapi::kAttachDataBinary && mapi::IsRead(id); },
          properties, budget_, path, problems);
      OutlookAttachment& attachment = parts.Attachment(properties);
      const bool embedded_message =
          properties.Integer(mapi::kAttachMethod) == mapi::kAttachEmbeddedMessage;
      // An embedded message's data is read whatever the visitor wants, since it holds the
      // reference to the message's node. When the first pass met a broken tree, `named` is false
      // and the second is left out; it would walk the same tree and report the same break again.
      if (named && (embedded_message ||
                    visitor_.WantsAttachmentBytes(attachment.name, attachment.mime_type))) {
        context.Read([](std::uint16_t id) { return id == mapi::kAttachDataBinary; }, properties,
                     budget_, path, problems);
        FillAttachment(properties, parts.code_page(), attachment);
      }
      // The first four bytes of an object value are the identifier of the embedded message's node,
      // which is looked up below the attachment and not below the message. Without such a value
      // there is nothing to descend into.
      const MapiProperty* object = properties.Find(mapi::kAttachDataBinary, mapi::kObject);
      if (object == nullptr || object->value().size() < 4) {
        continue;
      }
      // The prefix grows with each level: "attachment 1 (a.msg)/" here leads to "attachment 1
      // (a.msg)/attachment 2" for a part of the message inside.
      const std::string inner =
          path + (attachment.name.empty() ? std::string() : " (" + attachment.name + ")") + "/";
      if (!parts.MayEmbed(inner + "embedded message")) {
        continue;
      }
      const auto embedded = file_.Subnode(*attachment_node, Le(object->value(), 0, 4), problem);
      if (!embedded) {
        problems.push_back(
            {MissingOr(problem),
             inner + "embedded message: " + (problem.detail.empty() ? "missing" : problem.detail)});
        continue;
      }
      // The embedded message spends from the same budget as the one around it, so nesting gives no
      // message a fresh allowance.
      PstMessage inner_message(file_, visitor_, *embedded, inner, budget_);
      parts.Embed(attachment, inner_message);
    }
  }

  PstFile& file_;
  const PstVisitor& visitor_;
  // A copy, whose address the recipient and attachment tables take as their enclosing node while
  // they are read.
  PstNode node_;
  std::string where_;
  PstBudget& budget_;
};

// Good for one Run: the folders seen are kept afterwards, so a second walk would take the root
// folder for a loop.
class Reader {
 public:
  Reader(ByteSource& source, PstVisitor& visitor, WorkBudget& work)
      : file_(source, work), visitor_(visitor) {}

  void Run() {
    if (!file_.ok()) {
      visitor_.Problem("", *file_.problem());
      return;
    }
    // Has to come before the walk, which compares each child with `top_`.
    FindTop();
    Folder(kNidRootFolder, "", "", 0);
  }

 private:
  // The folder at the top of the mailbox (the IPM subtree, "Top of Personal
  // Folders"), whose name the paths leave out: from the message store.
  void FindTop() {
    // Failing to find the top folder is not reported, as it costs no message: `top_` stays 0, and
    // paths then begin with that folder's own name, as in "Top of Personal Folders/Inbox" in place
    // of "Inbox".
    OutlookProblem problem{};
    const auto store = file_.Node(kNidMessageStore, problem);
    if (!store) {
      return;
    }
    PstPropertyContext context(file_, *store);
    if (!context.Load(kMostPstMessageBytes, problem)) {
      return;
    }
    PropertyBag bag;
    PstBudget budget{kMostPstMessageBytes};
    OutlookProblems ignored;
    context.Read([](std::uint16_t id) { return id == mapi::kIpmSubtreeEntryId; }, bag, budget, "",
                 ignored);
    // An entry id of the store ends in the folder's node identifier, the four bytes from offset
    // 20, hence the least length of 24.
    if (const auto entry_id = bag.Binary(mapi::kIpmSubtreeEntryId);
        entry_id && entry_id->size() >= 24) {
      top_ = Le(*entry_id, 20, 4);
    }
  }

  std::string FolderName(std::uint32_t nid, const PstNode& node, OutlookProblem& problem) {
    PstPropertyContext context(file_, node);
    if (!context.Load(kMostPstMessageBytes, problem)) {
      return "";
    }
    PropertyBag bag;
    // A budget for this one name; no message is being read at this point.
    PstBudget budget{kMostPstMessageBytes};
    OutlookProblems problems;
    context.Read([](std::uint16_t id) { return id == mapi::kDisplayName; }, bag, budget, "",
                 problems);
    std::string name = bag.Text(mapi::kDisplayName, kDefaultCodePage).value_or("");
    // A folder whose name is absent or empty goes by its identifier, which keeps unnamed folders
    // under one parent apart.
    return name.empty() ? "folder " + PstHex(nid) : name;
  }

  // `path` is what the names of subfolders are added to, `shown` is what the visitor is told. They
  // differ only for the top folder, which is shown by its name but passes on an empty path, so
  // that its child is "Inbox" and not "Top/Inbox". The root has depth 0, so folders down to depth
  // 64 are read.
  void Folder(std::uint32_t nid, const std::string& path, const std::string& shown,
              std::size_t depth) {
    if (depth > kMostPstFolderDepth) {
      visitor_.Problem(shown, {OutlookUnread::kTooDeep, "the folders below it"});
      return;
    }
    if (folders_seen_.size() >= kMostFolders) {
      if (!too_many_folders_named_) {
        too_many_folders_named_ = true;
        visitor_.Problem(shown, {OutlookUnread::kTooLarge,
                                 "folder " + PstHex(nid) + " and the folders after it: more than " +
                                     std::to_string(kMostFolders) + " folders in the file"});
      }
      return;
    }
    // The set covers the whole file and not just the way down to here, so a folder listed by two
    // parents is read once and reported the second time.
    if (!folders_seen_.insert(nid).second) {
      visitor_.Problem(
          shown, {OutlookUnread::kBrokenTree, "folder " + PstHex(nid) + ": the folder tree loops"});
      return;
    }
    Contents(nid, shown);
    if (Exhausted()) {
      return;
    }
    // Only the ids outlive the block below. The table and its heap are released before the
    // descent, so a deep tree does not hold one heap per level.
    std::vector<std::uint32_t> children;
    OutlookProblem problem{};
    const auto node = file_.Node((nid & ~kPstNidTypeMask) | kNidHierarchyTable, problem);
    if (node) {
      PstTable table(file_, *node);
      std::size_t left_out = 0;
      // Children gathered before a failure are still visited.
      const bool read = table.Load(kMostPstMessageBytes, problem) &&
                        table.RowIds(kMostFolders, children, left_out, problem);
      if (!read) {
        visitor_.Problem(shown, {problem.reason, Within("its folder list", problem.detail)});
      }
      if (left_out > 0) {
        visitor_.Problem(shown, {OutlookUnread::kTooLarge,
                                 LeftOut("its folder list", left_out, kMostFolders, "folders")});
      }
    } else if (!problem.detail.empty()) {
      visitor_.Problem(shown, {problem.reason, Within("its folder list", problem.detail)});
    }
    for (const std::uint32_t child : children) {
      // The kind of node decides: 0x8022 ends in 0x02 and is followed, 0x8023 ends in 0x03 and is
      // passed over. The work is checked again for each child, because the one before may have
      // used it up.
      if ((child & kPstNidTypeMask) != kNidNormalFolder || Exhausted()) {
        continue;  // search folders list messages of other folders
      }
      problem = {};
      const auto child_node = file_.Node(child, problem);
      if (!child_node) {
        // Reported under the parent, since the child's name lies in the node that could not be
        // had.
        visitor_.Problem(shown,
                         {MissingOr(problem),
                          "folder " + PstHex(child) +
                              (problem.detail.empty() ? ": missing" : ": " + problem.detail)});
        continue;
      }
      const std::string name = PathStep(FolderName(child, *child_node, problem));
      if (child == top_) {
        Folder(child, "", name, depth + 1);
      } else {
        const std::string child_path = path.empty() ? name : path + "/" + name;
        Folder(child, child_path, child_path, depth + 1);
      }
    }
  }

  // Besides answering, it reports the end of the work the first time it is seen. The callers on
  // the way back up get true again without a second notice.
  bool Exhausted() {
    if (file_.budget_left() > 0) {
      return false;
    }
    if (!exhausted_named_) {
      exhausted_named_ = true;
      visitor_.Problem("", {OutlookUnread::kTooLarge,
                            "the rest of the file: " + std::string(WorkBudget::kSpent)});
    }
    return true;
  }

  void Contents(std::uint32_t nid, const std::string& folder) {
    OutlookProblem problem{};
    const auto node = file_.Node((nid & ~kPstNidTypeMask) | kNidContentsTable, problem);
    if (!node) {
      if (!problem.detail.empty()) {
        visitor_.Problem(folder, {problem.reason, Within("its message list", problem.detail)});
      }
      return;
    }
    PstTable table(file_, *node);
    std::size_t number = 0;
    const bool read = table.Load(kMostPstMessageBytes, problem) &&
                      table.Rows(
                          [&](std::string_view row) {
                            // Counts rows and not messages read: a row whose node is missing still
                            // gives a message, holding only the problem, so the numbers keep to
                            // the table's order.
                            ++number;
                            visitor_.Message(folder, number, TopMessage(PstTable::RowId(row)));
                            // Asked after the message is passed on, so the one during which the
                            // work ran out is still delivered with what was read of it.
                            return !Exhausted();
                          },
                          problem);
    if (!read) {
      visitor_.Problem(folder, {problem.reason, Within("its message list", problem.detail)});
    }
  }

  OutlookMessage TopMessage(std::uint32_t nid) {
    OutlookMessage message;
    OutlookProblem problem{};
    const auto node = file_.Node(nid, problem);
    if (!node) {
      message.problems.push_back(
          {MissingOr(problem), "message " + PstHex(nid) +
                                   (problem.detail.empty() ? ": missing" : ": " + problem.detail)});
      return message;
    }
    // Each message of a folder starts with the full allowance, so a large one takes nothing from
    // the next.
    PstBudget budget{kMostPstMessageBytes};
    PstMessage source(file_, visitor_, *node, "", budget);
    BuildOutlookMessage(source, message);
    return message;
  }

  PstFile file_;
  PstVisitor& visitor_;
  // 0 matches no folder that is followed, as its low five bits are not those of a normal folder.
  std::uint32_t top_ = 0;
  std::set<std::uint32_t> folders_seen_;
  bool too_many_folders_named_ = false;
  bool exhausted_named_ = false;
};

}  // namespace

void ReadPst(ByteSource& source, PstVisitor& visitor, WorkBudget& work) {
  Reader(source, visitor, work).Run();
}

void ReadPst(ByteSource& source, PstVisitor& visitor) {
  // Local to the call: the Reader that refers to it is a temporary and is gone before this
  // function returns.
  WorkBudget work(source.size());
  ReadPst(source, visitor, work);
}
