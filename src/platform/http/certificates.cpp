#include <fstream>
#include <iterator>
#include <string>

#include "platform/http/internal.h"
#include "platform/settings.h"
#include "platform/trusted_file.h"

namespace tarnwick {
namespace http_detail {
namespace {

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void ApplyCertificatePolicy(CURL *curl, std::string *caBundle) {
  if (!settings::VerifyDeviceCertificate()) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A CA file that someone else could change is not used, as if unset: the
  // device would be whoever they chose.
  const std::string extra = TrustedFilePath(settings::CertificateAuthorityFile().c_str());
  if (extra.empty()) return;
  // libcurl takes one CA file; the system bundle and the extra file go in
  // together as one PEM text. An extra file that cannot be read adds
  // nothing: only the system's CAs are trusted then.
  const char *systemBundle = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemBundle);
  *caBundle = systemBundle != nullptr ? ReadFile(systemBundle) : std::string();
  *caBundle += "\n";
  *caBundle += ReadFile(extra);
  curl_blob blob{};
  blob.data = &(*caBundle)[0];
  blob.len = caBundle->size();
  blob.flags = CURL_BLOB_COPY;
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
}

}  // namespace http_detail
}  // namespace tarnwick
