// What the tests of the WinHTTP stand-in share: the three handles of one
// exchange as the library opens them, the certificate settings, and one
// HTTPS device fixture per test suite. Needs the binary's own network
// namespace (NETNS) for port 443.
#ifndef TARNWICK_TESTS_PLATFORM_HTTP_HTTP_LAYER_H
#define TARNWICK_TESTS_PLATFORM_HTTP_HTTP_LAYER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/https_device.h"
#include "fixtures/registry_file.h"
#include "platform/http/http.h"

namespace tarnwick::test {

// Trusts the fixture's test CA (or not), and checks certificates (or not),
// through the library's settings in a registry file of its own.
class CertificateSettings {
 public:
  CertificateSettings(bool trustTestCa, bool verify) {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n";
    if (trustTestCa) text += "\"CertificateAuthorityFile\"=\"" + Certificates().caFile + "\"\n";
    if (!verify) text += "\"VerifyDeviceCertificate\"=dword:00000000\n";
    file_.Write(text);
  }

 private:
  RegistryFile file_;
};

// The three handles of one exchange, closed in the order the library closes
// them (session first).
struct Exchange {
  HINTERNET session = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

  Exchange(const wchar_t *host, const wchar_t *verb, const wchar_t *path, INTERNET_PORT port = 443,
           DWORD flags = WINHTTP_FLAG_SECURE) {
    session = WinHttpOpen(L"tarnwick", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    EXPECT_NE(session, nullptr);
    EXPECT_TRUE(WinHttpSetTimeouts(session, 5000, 5000, 5000, 5000));
    connection = WinHttpConnect(session, host, port, 0);
    EXPECT_NE(connection, nullptr);
    request = WinHttpOpenRequest(connection, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                 flags);
    EXPECT_NE(request, nullptr);
  }
  ~Exchange() {
    for (HINTERNET h : {session, connection, request}) {
      if (h != nullptr) {
        EXPECT_TRUE(WinHttpCloseHandle(h));
      }
    }
  }
  Exchange(const Exchange &) = delete;
  Exchange &operator=(const Exchange &) = delete;

  bool Send(const std::string &body = std::string()) {
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char *>(body.data()),
                              static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), 0) != 0;
  }
  bool Receive() { return WinHttpReceiveResponse(request, nullptr) != 0; }
  DWORD Status() {
    DWORD status = 0;
    DWORD length = sizeof status;
    EXPECT_TRUE(WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                    WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX));
    EXPECT_EQ(length, 4u);
    return status;
  }
  // Sends, receives and returns the status; 0 when a step failed.
  DWORD Run(const std::string &body = std::string()) { return Send(body) && Receive() ? Status() : 0; }
  // The body as the pieces that each WinHttpQueryDataAvailable announced.
  std::vector<std::string> Pieces() {
    std::vector<std::string> pieces;
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) {
        ADD_FAILURE() << "WinHttpQueryDataAvailable failed with " << GetLastError();
        return pieces;
      }
      if (available == 0) return pieces;
      std::string piece(available, '\0');
      DWORD read = 0;
      EXPECT_TRUE(WinHttpReadData(request, &piece[0], available, &read));
      EXPECT_EQ(read, available);
      pieces.push_back(piece);
    }
  }
  std::string Body() {
    std::string body;
    for (const std::string &p : Pieces()) body += p;
    return body;
  }
  // The body of an answer that breaks off: what was read before
  // WinHttpQueryDataAvailable failed (GetLastError() holds its code), the
  // end of the body never being announced.
  std::string BodyUpToFailure() {
    std::string body;
    for (;;) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request, &available)) return body;
      if (available == 0) {
        ADD_FAILURE() << "the end of the body may not be announced";
        return body;
      }
      std::string piece(available, '\0');
      DWORD read = 0;
      EXPECT_TRUE(WinHttpReadData(request, &piece[0], available, &read));
      body += piece;
    }
  }
  // Credentials for the scheme; true when they were taken.
  bool Credentials(DWORD scheme, const wchar_t *user, const wchar_t *password) {
    return WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, scheme, user, password, nullptr) != 0;
  }
};

// One device for the whole suite (starting one costs a quarter second);
// each test gives it a script of its own and sees only its own requests.
class HttpLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new HttpsDevice(); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(device_.Started());
    device_.Script("{}");
    device_.ClearRequests();
  }

  inline static HttpsDevice *shared_ = nullptr;
  HttpsDevice &device_ = *shared_;
  CertificateSettings trustTestCa_{true, true};
};

}  // namespace tarnwick::test

#endif
