// The addresses in a mail's address fields (From, To, Cc), as RFC 5322 writes
// them: what tells one correspondent from another, whatever their display
// names say.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The addr-specs of an address list ("Jo <jo@example.org>, b@example.org",
// groups "team: a@x, b@y;" included), in ASCII lower case, in order, at most
// `most` of them. Display names, quoted strings and comments are not
// addresses; an element without "@" is none either.
std::vector<std::string> MailAddresses(std::string_view field, std::size_t most);
