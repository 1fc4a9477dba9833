// Every case of the malformed-SNMPv1 request suites goes through each decoder
// and the request-id reader. Each must end with 0 or 5 and read nothing past
// the bytes it was given (each case lies in an allocation of exactly its
// size, so the sanitizer build catches an over-read).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "codec_fixture.h"
#include "snmp/oid_decode.h"

namespace fs = std::filesystem;
using tarnwick::test::MessageBlock;
using tarnwick::test::Record;
using tarnwick::OIDDecode;

namespace {

// The suites are public test material kept outside the repository: in the
// folder TARNWICK_TESTDATA names, else beside the checkout.
fs::path SuitesFolder() {
  std::vector<fs::path> candidates;
  if (const char *env = std::getenv("TARNWICK_TESTDATA")) candidates.emplace_back(env);
  candidates.push_back(fs::path(TW_SOURCE_DIR) / ".." / "shared" / "testdata");
  candidates.emplace_back("/work/shared/testdata");
  for (const fs::path &c : candidates)
    if (fs::exists(c / "protos-c06-snmpv1" / "req-enc.tar.gz")) return c / "protos-c06-snmpv1";
  return {};
}
const fs::path kSuites = SuitesFolder();

// Unpacks one archive into a fresh temporary folder, removed again with it.
class Unpacked {
 public:
  explicit Unpacked(const fs::path &archive) {
    std::string pattern = (fs::temp_directory_path() / "tw-protos-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    const std::string command = "tar -xzf '" + archive.string() + "' -C '" + dir_.string() + "'";
    ok_ = std::system(command.c_str()) == 0;
  }
  ~Unpacked() {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  bool ok() const { return ok_; }
  std::vector<fs::path> Cases() const {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir_ / "testcases"))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  fs::path dir_;
  bool ok_ = false;
};

struct Outcome {
  size_t cases = 0;
  int case0Response = -1, case0Message = -1, case1PduType = -1;
  int32_t case1RequestId = -1;
};

Outcome FeedEveryCase(const char *archive) {
  Outcome outcome;
  Unpacked unpacked(kSuites / archive);
  EXPECT_TRUE(unpacked.ok()) << "cannot unpack " << (kSuites / archive);
  if (!unpacked.ok()) return outcome;

  std::vector<OID_VALUE> gets(5, Record("1.3.6.1.2.1.1.5.0", SNMP_TYPE_NULL));
  auto handle = tarnwick::test::MakeHandle(0, gets);
  MessageBlock block(5);
  OIDDecode dec;
  for (const fs::path &file : unpacked.Cases()) {
    // A receive takes at most 1500 bytes of a longer datagram.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> head(tarnwick::kMaxDatagram);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const size_t n = static_cast<size_t>(in.gcount());
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[n ? n : 1]);
    std::memcpy(bytes.get(), head.data(), n);
    const uint16_t length = static_cast<uint16_t>(n);
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);

    int response = dec.DecodeResponse(handle.get(), bytes.get(), length);
    EXPECT_TRUE(response == 0 || response == 5) << response;
    block.msg()->count = 5;
    int message = dec.DecodeMessage(block.msg(), bytes.get(), length);
    EXPECT_TRUE(message == 0 || message == 5) << message;
    EXPECT_LE(block.msg()->count, 5u);
    int32_t requestId = 0;
    int header = dec.ReadRequestId(bytes.get(), length, &requestId);
    EXPECT_TRUE(header == 0 || header == 5) << header;

    if (name == "00000000") {
      outcome.case0Response = response;
      outcome.case0Message = message;
    } else if (name == "00000001") {
      outcome.case1PduType = handle->answerPduType;
      outcome.case1RequestId = header == 0 ? requestId : -1;
    }
    ++outcome.cases;
  }
  return outcome;
}

// Cases 0 and 1 are well-formed requests (get and get-next, request-ids 0
// and 1); they show that the suite was really read.
void ExpectSuiteWasRead(const Outcome &o) {
  EXPECT_GT(o.cases, 1000u);
  EXPECT_EQ(o.case0Response, 0);
  EXPECT_EQ(o.case0Message, 0);
  EXPECT_EQ(o.case1PduType, 1);
  EXPECT_EQ(o.case1RequestId, 1);
}

#define TW_REQUIRE_SUITES() \
  if (kSuites.empty()) GTEST_SKIP() << "protos-c06-snmpv1 not found; set TARNWICK_TESTDATA"

TEST(Robustness, EncodingSuite) {
  TW_REQUIRE_SUITES();
  ExpectSuiteWasRead(FeedEveryCase("req-enc.tar.gz"));
}

TEST(Robustness, ApplicationSuite) {
  TW_REQUIRE_SUITES();
  ExpectSuiteWasRead(FeedEveryCase("req-app.tar.gz"));
}

}  // namespace
