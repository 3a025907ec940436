// S/MIME's opaque form (RFC 8551 3.5.2): application/pkcs7-mime, the CMS
// (RFC 5652) in the part's body. Signed-data holds its content, a MIME
// entity, which is read in its turn as a part of the mail, with OpenSSL's
// CMS and whether or not its signature verifies: the tool reads, it does
// not judge signatures. Enveloped-data (encrypted) cannot be read without
// the recipient's key: it is named unread, kEncrypted. The detached form
// (multipart/signed) needs nothing of this: its content is a part of its
// own, and the signature (application/pkcs7-signature) no text.
#pragma once

#include "inspect/mail/container.h"
#include "inspect/mail/mail_limits.h"

class SmimeContainer final : public Container {
 public:
  bool Holds(const PartHead& part) const override;
  void Open(const PartHead& part, ContainerEvents& events) const override;
  void Read(std::string_view body, ContainerOutput& output) const override;
  // A signed mail carries its attachments inside the CMS: held as an
  // Outlook item is, not cut at the size of a text part.
  std::size_t largest_body() const override { return mail::kLargestSignedBody; }
};
