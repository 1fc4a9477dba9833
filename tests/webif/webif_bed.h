// What the web-interface tests share: a registry that names the test log
// library and trusts the HTTPS fixture's test CA, the lines the library
// logged, and a count of the calls it made into the HTTP layer (with
// failures injected through the layer's test seam).
#ifndef TARNWICK_TESTS_WEBIF_WEBIF_BED_H
#define TARNWICK_TESTS_WEBIF_WEBIF_BED_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixtures/https_device.h"
#include "fixtures/testlog/testlog_record.h"
#include "platform/http/http.h"

namespace tarnwick::test {

// One line as the log library received it.
struct LoggedLine {
  int level;
  std::string text;
  bool operator==(const LoggedLine &o) const { return level == o.level && text == o.text; }
};

inline std::ostream &operator<<(std::ostream &os, const LoggedLine &l) {
  return os << std::hex << "0x" << l.level << std::dec << " " << ::testing::PrintToString(l.text);
}

constexpr int kLine = 0x80000;
constexpr int kExceptionLine = 0x40000;

inline LoggedLine Line(const std::string &textAfterTag, int level = kLine) {
  return LoggedLine{level, "Tarnwick: " + textAfterTag};
}

class WebifBed {
 public:
  struct Options {
    std::string logLibrary = TW_TESTLOG_LIB;  // empty: none configured
    bool trustTestCa = true;
    bool verify = true;
  };
  WebifBed() { Configure(Options()); }
  explicit WebifBed(const Options &options) { Configure(options); }

  void Configure(const Options &options) {
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n";
    if (options.trustTestCa) text += "\"CertificateAuthorityFile\"=" + tarnwick::test::RegString(Certificates().caFile) + "\n";
    if (!options.verify) text += "\"VerifyDeviceCertificate\"=dword:00000000\n";
    if (!options.logLibrary.empty()) {
      text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\KvUtilities]\n";
      text += "\"KvLogAPI\"=" + tarnwick::test::RegString(options.logLibrary) + "\n";
    }
    log_.WriteRegistry(text);
    log_.ClearCalls();
  }

  // The lines written under the source "TIDE", in order.
  std::vector<LoggedLine> Lines() const {
    std::vector<LoggedLine> lines;
    for (const auto &c : log_.Entries()) {
      if (c.entry != "TraceWriteA") continue;
      EXPECT_EQ(c.args.at(0), "TIDE") << c;
      lines.push_back(LoggedLine{std::stoi(c.args.at(1)), c.args.at(2)});
    }
    return lines;
  }
  // How often the entry point was called ("OpenA", "CloseA", ...).
  int Calls(const std::string &entry) const {
    int n = 0;
    for (const auto &c : log_.Entries()) n += c.entry == entry ? 1 : 0;
    return n;
  }
  std::vector<tarnwick::test::LogCall> Entries() const { return log_.Entries(); }
  void ClearLog() const { log_.ClearCalls(); }

 private:
  tarnwick::test::TestLogBed log_;
};

// Counts the library's calls into the HTTP layer while it lives; fail, when
// given, answers the n-th call (from 1) of a kind with an error code, or 0
// to let it run.
class HttpCalls {
 public:
  using Fail = std::function<DWORD(HttpCall call, int nth)>;
  explicit HttpCalls(Fail fail = nullptr) : fail_(std::move(fail)) {
    SetHttpFaultHook([this](HttpCall call) -> DWORD {
      int nth = ++counts_[call];
      return fail_ ? fail_(call, nth) : 0;
    });
  }
  ~HttpCalls() { SetHttpFaultHook(nullptr); }
  HttpCalls(const HttpCalls &) = delete;
  HttpCalls &operator=(const HttpCalls &) = delete;

  int Count(HttpCall call) const {
    auto it = counts_.find(call);
    return it == counts_.end() ? 0 : it->second;
  }

 private:
  Fail fail_;
  std::map<HttpCall, int> counts_;
};

// Every n-th call of one kind from `from` on fails with code.
inline HttpCalls::Fail FailFrom(HttpCall which, DWORD code, int from = 1) {
  return [=](HttpCall call, int nth) -> DWORD { return call == which && nth >= from ? code : 0; };
}
inline HttpCalls::Fail FailOnly(HttpCall which, DWORD code, int nth) {
  return [=](HttpCall call, int n) -> DWORD { return call == which && n == nth ? code : 0; };
}

// A suite that shares one fixture HTTPS device; every test starts with an
// empty script and no recorded requests.
class DeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = new HttpsDevice(); }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(device_->Started());
    device_->Script("{}");
    device_->ClearRequests();
  }
  void Script(const std::string &json) { device_->Script(json); }
  std::vector<RecordedRequest> Seen() const { return device_->Requests(); }

  static inline HttpsDevice *device_ = nullptr;
};

}  // namespace tarnwick::test

#endif
