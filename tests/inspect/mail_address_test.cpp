// The addresses of From, To and Cc, which tell a thread's applicant and the
// vendor from anyone else writing in the thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspect/text/mail_address.h"

namespace {

struct AddressCase {
  const char* note;
  std::string field;
  // In the order of the field and in lower case; the vectors are compared whole, so a missing,
  // extra or swapped address fails the row.
  std::vector<std::string> addresses;
};

TEST(MailAddresses, FindsTheAddressesWhateverTheNames) {
  const std::vector<AddressCase> cases = {
      {"a bare address", "jo@example.org", {"jo@example.org"}},
      {"a name and an address, case folded", "Jo Smith <Jo@Example.ORG>", {"jo@example.org"}},
      {"a quoted name with a comma and an address in it",
       "\"Smith, Jo <evil@x.example>\" <jo@example.org>",
       {"jo@example.org"}},
      {"a comment is not an address", "jo@example.org (Jo, <evil@x.example>)", {"jo@example.org"}},
      {"a list",
       "a@x.example, B <b@y.example>,c@z.example",
       {"a@x.example", "b@y.example", "c@z.example"}},
      {"a group",
       "team: a@x.example, b@x.example;, c@z.example",
       {"a@x.example", "b@x.example", "c@z.example"}},
      {"an empty group", "undisclosed-recipients:;", {}},
      {"an obsolete route", "<@relay.example:jo@example.org>", {"jo@example.org"}},
      {"a quoted string and a comment within an address are left out",
       "jo\"x\"@exam(c)ple.org, a (b) c@d.example",
       {"jo@example.org"}},
      {"an angle left open runs to the end", "Jo <Jo@example.org", {"jo@example.org"}},
      {"a later angle replaces an earlier one", "<a@x.example> <b@y.example>", {"b@y.example"}},
      {"a tab within is no address", "jo@exam\tple.org", {}},
      {"no address at all", "Jo Smith", {}},
      {"empty", "", {}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.note);
    // The limit of 10 is above the longest list in the table, 3, so it cuts nothing here.
    EXPECT_EQ(MailAddresses(c.field, 10), c.addresses);
  }
  EXPECT_EQ(MailAddresses("a@x.example, b@x.example, c@x.example", 2),
            (std::vector<std::string>{"a@x.example", "b@x.example"}));
}

}  // namespace
