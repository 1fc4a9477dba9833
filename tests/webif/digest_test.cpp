// Digest authentication against a real server: Apache httpd with
// mod_auth_digest plays the device web interface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/apache_device.h"
#include "tarnwick.h"
#include "webif/http_request.h"
#include "webif/webif_bed.h"

namespace {

using tarnwick::test::ApacheDevice;
using tarnwick::test::Line;
using tarnwick::test::LoggedLine;
using tarnwick::test::WebifBed;
using Lines = std::vector<LoggedLine>;

const LoggedLine kNeedsAuth = Line("The server requires authentication. Sending credentials\n");
const LoggedLine kRetrieved = Line("The resource was successfully retrieved.\n");

TEST(DigestAgainstApache, TheRightPasswordGets200AndTheWrongOne401) {
  ApacheDevice device("alice", "s3cret");
  ASSERT_TRUE(device.Started()) << device.ErrorLog();
  WebifBed bed;

  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), 200) << device.ErrorLog();
  EXPECT_EQ(bed.Lines(), (Lines{kNeedsAuth, kRetrieved}));

  bed.ClearLog();
  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "wrong"), 401);
  EXPECT_EQ(bed.Lines(), (Lines{kNeedsAuth, kNeedsAuth, Line("Two consecutive 401\n")}));
  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "mallory", "s3cret"), 401);

  // A POST carries its document through the handshake.
  tarnwick::HTTP_RESULT r = tarnwick::http_request("POST", "kestrel/mib", "127.0.0.1", "alice", "s3cret",
                                                   "{\"request\": [{\"key\":\"1.2.3\", \"int_value\":1}]}");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.response, "{\"response\": [{\"key\": \"1.2.3\", \"status\": 0}]}");

  SET_MIB_ITEM items[] = {{"1.3.6.1.2.1.1.5.0", 2, "name"}, {"1.3.6.1.4.1.6174.1.0", 1, "5"}};
  EXPECT_EQ(SetMibViaHttps(items, 2, "127.0.0.1", "alice", "s3cret"), 0);
  bed.ClearLog();
  EXPECT_EQ(SetMibViaHttps(items, 2, "127.0.0.1", "alice", "wrong"), 401);
  Lines lines = bed.Lines();
  EXPECT_EQ(lines.back(), Line("http_request finished. status_code: 401, Response: \n"));
}

}  // namespace
