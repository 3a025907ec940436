/*
 * Unwraps CMS structures found in mail parts and hands on what they carry. Holds picks the parts
 * by type or name, Open asks for the body as bytes, and Read parses them as DER and branches on
 * the outermost content type. Signed or plain data goes on as an entity of its own, while
 * encrypted or unrecognised structures are reported as unread.
 */
#include "inspect/mail/smime_container.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <memory>

#include "inspect/mail/field_syntax.h"
#include "inspect/text/ascii_text.h"

namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
  void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};

}  // namespace

// The .p7m name is enough whatever the media type says, and matches in any case. The types are
// compared exactly, so they must come in lower case.
bool SmimeContainer::Holds(const PartHead& part) const {
  return part.media_type == "application/pkcs7-mime" ||
         part.media_type == "application/x-pkcs7-mime" ||
         ascii::EndsWithIgnoringCase(TrimWhitespace(part.filename), ".p7m");
}

void SmimeContainer::Open(const PartHead& /*part*/, ContainerEvents& events) const {
  events.BodyBytes();
}

void SmimeContainer::Read(std::string_view body, ContainerOutput& output) const {
  if (body.empty()) {
    return;
  }
  if (body.size() > static_cast<std::size_t>(INT_MAX)) {
    output.Unread(UnreadReason::kOverFormatLimit, "S/MIME");
    return;
  }
  // The BIO reads straight from `body` without a copy. Its length is an int, and a negative one
  // would mean a NUL-terminated string, hence the size check before.
  const std::unique_ptr<BIO, BioFree> in(
      BIO_new_mem_buf(body.data(), static_cast<int>(body.size())));
  const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
      in == nullptr ? nullptr : d2i_CMS_bio(in.get(), nullptr));
  // What failed is named below; OpenSSL's queue of errors is this thread's
  // and must not grow with every file.
  ERR_clear_error();
  if (cms == nullptr) {
    output.Unread(UnreadReason::kUndecodable, "S/MIME: no CMS structure");
    return;
  }
  switch (OBJ_obj2nid(CMS_get0_type(cms.get()))) {
    case NID_pkcs7_enveloped:
    case NID_id_smime_ct_authEnvelopedData:
      output.Unread(UnreadReason::kEncrypted, "S/MIME enveloped-data");
      return;
    case NID_pkcs7_signed:
    case NID_pkcs7_data: {
      // The content as it was signed, read without verifying the signature.
      ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
      if (content == nullptr || *content == nullptr) {
        return;  // certs-only, or a detached signature: no content here
      }
      const auto* data = reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content));
      const auto size = static_cast<std::size_t>(ASN1_STRING_length(*content));
      // The view points into memory `cms` owns, which is freed when Read returns.
      output.Entity(std::string_view(data, size), false);
      return;
    }
    default:
      output.Unread(UnreadReason::kUndecodable, "S/MIME: a CMS content type not read");
      return;
  }
}
