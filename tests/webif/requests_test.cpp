// The set by list and the password check against the fixture device: the
// documents that reach it, the result codes of its answers, and every line
// the requests log.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/https_device.h"
#include "fixtures/locale_env.h"
#include "fixtures/owned_files.h"
#include "tarnwick.h"
#include "webif/webif_bed.h"

namespace {

using tarnwick::test::DeviceTest;
using tarnwick::test::kExceptionLine;
using tarnwick::test::Line;
using tarnwick::test::LoggedLine;
using tarnwick::test::OwnedFiles;
using tarnwick::test::RecordedRequest;
using tarnwick::test::WebifBed;
using Lines = std::vector<LoggedLine>;

// Logged as soon as a 200's headers are in, before its body is read: a body that then fails to
// arrive still has this line in front of the read error.
const LoggedLine kRetrieved = Line("The resource was successfully retrieved.\n");

// A device's answer document: one "status" member per key.
std::string Answer(const std::vector<std::pair<std::string, std::string>> &entries) {
  // The status text goes in without quotes, so a caller can make an entry that is no JSON number:
  // "abc" gives "status": abc. An empty list still gives a whole document, with an empty
  // "response" array.
  std::string doc = "{\r\n    \"response\": [";
  for (size_t i = 0; i < entries.size(); ++i) {
    doc += std::string(i ? "," : "") + "\r\n    {\r\n        \"key\":\"" + entries[i].first +
           "\",\r\n        \"status\": " + entries[i].second + "\r\n    }";
  }
  return doc + "\r\n    ]\r\n}";
}

// The script answering POST kestrel/mib with status 200 and body, and the
// fixture's action when one is given.
std::string MibAnswer(const std::string &body, int status = 200, const std::string &action = "") {
  // The body becomes a string inside the script's own JSON. Quotes, backslashes, CR and LF are
  // escaped so that the device sends the same text the caller wrote; other control characters are
  // passed through as they are, so a body must not hold any.
  std::string quoted;
  for (char c : body) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '\r') quoted += "\\r";
    else if (c == '\n') quoted += "\\n";
    else quoted += c;
  }
  // With no action the member is left out altogether instead of being sent with an empty name.
  const std::string actionField = action.empty() ? "" : R"(, "action": ")" + action + R"(")";
  return R"({"/kestrel/mib": [{"status": )" + std::to_string(status) + actionField + R"(, "body": ")" + quoted +
         R"("}]})";
}

// The response is the answer's text as it came, line ends included. Line adds the tag but cuts
// nothing, so this suits bodies that stay within the 1023 characters the log keeps.
LoggedLine Finished(int status, const std::string &response) {
  return Line("http_request finished. status_code: " + std::to_string(status) + ", Response: " + response + "\n");
}

class WebRequests : public DeviceTest {
 protected:
  // gtest builds a new fixture object for each test, so a test starts with its own bed. Within one
  // test the log lines add up until ClearLog.
  WebifBed bed_;
};

TEST_F(WebRequests, SetByListPostsOneDocumentOfEveryType) {
  SET_MIB_ITEM items[] = {
      {"1.3.6.1.2.1.1.5.0", 2, "a \"b\"/c"},
      {"1.3.6.1.4.1.6174.1.0", 1, "-42"},
      {"1.3.6.1.4.1.6174.2.0", 3, "0aFF"},
  };
  const std::string answer = Answer({{"1.3.6.1.2.1.1.5.0", "0"}, {"1.3.6.1.4.1.6174.1.0", "0"},
                                     {"1.3.6.1.4.1.6174.2.0", "0"}});
  device_->Script(MibAnswer(answer));
  EXPECT_EQ(SetMibViaHttps(items, 3, "127.0.0.1", "alice", "s3cret"), 0);

  // The whole text is compared, layout included: CR LF line ends, the slash escaped as \/, the
  // integer bare, and the hex digits in quotes with their case kept. The type number picks the
  // member's name: 1 gives int_value, 2 string_value and 3 hex_value.
  const std::string document =
      "{\r\n    \"request\": ["
      "\r\n    {\r\n        \"key\":\"1.3.6.1.2.1.1.5.0\",\r\n        \"string_value\":\"a \\\"b\\\"\\/c\"\r\n    },"
      "\r\n    {\r\n        \"key\":\"1.3.6.1.4.1.6174.1.0\",\r\n        \"int_value\":-42\r\n    },"
      "\r\n    {\r\n        \"key\":\"1.3.6.1.4.1.6174.2.0\",\r\n        \"hex_value\":\"0aFF\"\r\n    }"
      "\r\n    ]\r\n}";
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/kestrel/mib");
  EXPECT_EQ(seen[0].body, document);
  EXPECT_FALSE(seen[0].HasHeader("Content-Type"));

  // Three log objects nest: the set's, the request's and the exchange's.
  using tarnwick::test::LogCall;
  // The log library takes the level as an argument of its own, which the bed records as text, so
  // it is turned into text here before the calls are compared.
  auto trace = [](const LoggedLine &l) {
    return LogCall{"TraceWriteA", {"TIDE", std::to_string(l.level), l.text}};
  };
  const LogCall open{"OpenA", {"TIDE"}}, close{"CloseA", {"TIDE"}};
  // The order shows who logs what. The document is logged before the exchange opens its log
  // object, and the finished line after that object closes. The OID lines come last, from the set
  // itself, once the request's object has closed too.
  const std::vector<LogCall> expected = {
      open,
      open,
      trace(Line("http_request data: " + document + "\n")),
      open,
      trace(kRetrieved),
      close,
      trace(Finished(200, answer)),
      close,
      trace(Line("OID:1.3.6.1.2.1.1.5.0   status:Success\n")),
      trace(Line("OID:1.3.6.1.4.1.6174.1.0   status:Success\n")),
      trace(Line("OID:1.3.6.1.4.1.6174.2.0   status:Success\n")),
      close,
  };
  EXPECT_EQ(bed_.Entries(), expected);
}

TEST_F(WebRequests, TheBodyIsUtf8OfTheSystemCodePage) {
  tarnwick::test::ScopedLocaleEnv latin1(tarnwick::test::GeneratedLocale("ISO-8859-1"));
  device_->Script(MibAnswer(Answer({{"1.2", "0"}})));
  // In ISO-8859-1 the byte E9 is one character, which UTF-8 writes as the two bytes C3 A9. Sent
  // unconverted, the single byte would make the document invalid UTF-8.
  SET_MIB_ITEM items[] = {{"1.2", 2, "caf\xE9"}};
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 0);
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find("\"string_value\":\"caf\xC3\xA9\""), std::string::npos) << seen[0].body;
  Lines lines = bed_.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], Line("http_request data: " + seen[0].body + "\n")) << "the document as it was sent";
}

// The log library keeps 1023 characters of a line, the tag counted: a long
// document's line ends where the whole line, tag and text formatted at once,
// would be cut.
TEST_F(WebRequests, ALongDocumentsLineIsCutAfter1023Characters) {
  device_->Script(MibAnswer(Answer({{"1.2", "0"}})));
  // The tag and "http_request data: " take 29 characters, which leaves 994 of the 1023 for the
  // document, so the cut falls among the 3000 letters. Only the log line is cut: the expected text
  // is built from the request as the device received it.
  const std::string value(3000, 'v');
  SET_MIB_ITEM items[] = {{"1.2", 2, value.c_str()}};
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 0);
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 1u);
  Lines lines = bed_.Lines();
  ASSERT_FALSE(lines.empty());
  const std::string whole = Line("http_request data: " + seen[0].body + "\n").text;
  EXPECT_EQ(lines[0], (LoggedLine{tarnwick::test::kLine, whole.substr(0, 1023)}));
}

TEST_F(WebRequests, NothingIsSentForATypeOutsideTheTableOrForNoItems) {
  device_->Script(MibAnswer(Answer({{"1.2", "0"}})));
  // The first two records are good and only the third has a type outside the table. The whole list
  // is refused with 1098, so a set is never sent in part.
  SET_MIB_ITEM typed[] = {{"1.2", 1, "1"}, {"1.3", 2, "x"}, {"1.4", 4, "y"}};
  EXPECT_EQ(SetMibViaHttps(typed, 3, "127.0.0.1", "alice", "s3cret"), 1098);
  EXPECT_TRUE(bed_.Entries().empty()) << "no log object at all";
  // The type is looked at before the texts: a refused record's are never read.
  SET_MIB_ITEM unread[] = {{nullptr, 0, nullptr}};
  EXPECT_EQ(SetMibViaHttps(unread, 1, "127.0.0.1", "alice", "s3cret"), 1098);

  // The list still holds the record of type 4, yet the result is 99 and not 1098: with a count of
  // 0 or less no record is looked at. Unlike the refused type, this path does open the log and
  // says why it failed.
  for (int count : {0, -1}) {
    SCOPED_TRACE(count);
    bed_.ClearLog();
    EXPECT_EQ(SetMibViaHttps(typed, count, "127.0.0.1", "alice", "s3cret"), 99);
    EXPECT_EQ(bed_.Lines(), Lines{Line("Json convert failed.\n")});
  }
  // Checked once at the end, so it covers the refused types and both counts.
  EXPECT_TRUE(Seen().empty());
}

TEST_F(WebRequests, TheLastEntryThatIsNotZeroDecides) {
  // One item is sent in every case. The answers need not match it in key or number, since the
  // result and the OID lines come from the answer's entries alone.
  SET_MIB_ITEM items[] = {{"1.3.6.1.4.1.6174.1.0", 1, "5"}};
  // Both are logged while the request reads the answer, which is why they stand before the OID
  // lines of the set and carry the level of an exception.
  const LoggedLine stoiFailed = Line("kestrel_request Error : invalid stoi argument\n", kExceptionLine);
  const LoggedLine rangeFailed = Line("kestrel_request Error : stoi argument out of range\n", kExceptionLine);
  auto ok = [](const char *key) { return Line(std::string("OID:") + key + "   status:Success\n"); };
  // The line shows the device's own code, not the result made from it: -3 is logged as -3 while
  // the call returns 1003.
  auto error = [](const char *key, int code) {
    return Line(std::string("OID:") + key + "   status:Error   Error code:" + std::to_string(code) + "\n");
  };
  // Codes -1 to -6 become 1001 to 1006 and any other code that is not 0 becomes 1099; a later 0
  // does not clear an earlier error. A status that cannot be read ends the list but keeps the
  // entries before it: with -2, abc, -5 the result is 1002 and -5 is never seen. In 12abc the
  // leading digits count, giving 12 and so 1099. A document that does not parse as a whole yields
  // no entries, so the -3 in the cut one is lost and the result is 0.
  const struct {
    const char *what;
    std::string body;
    int result;
    Lines requestLines;  // besides data, exchange and finished lines
    Lines setLines;
  } cases[] = {
      {"0, -3, 0", Answer({{"1.1", "0"}, {"1.2", "-3"}, {"1.3", "0"}}), 1003, {},
       {ok("1.1"), error("1.2", -3), ok("1.3")}},
      {"-1 then 7", Answer({{"1.1", "-1"}, {"1.2", "7"}}), 1099, {}, {error("1.1", -1), error("1.2", 7)}},
      {"7 then -1", Answer({{"1.1", "7"}, {"1.2", "-1"}}), 1001, {}, {error("1.1", 7), error("1.2", -1)}},
      {"-7", Answer({{"1.1", "-7"}}), 1099, {}, {error("1.1", -7)}},
      {"-6 among more entries than items", Answer({{"9.9", "0"}, {"1.1", "-6"}, {"1.2", "0"}}), 1006, {},
       {ok("9.9"), error("1.1", -6), ok("1.2")}},
      {"abc in the second entry", Answer({{"1.1", "-2"}, {"1.2", "abc"}, {"1.3", "-5"}}), 1002, {stoiFailed},
       {error("1.1", -2)}},
      {"12abc", Answer({{"1.1", "12abc"}}), 1099, {}, {error("1.1", 12)}},
      {"out of range", Answer({{"1.1", "0"}, {"1.2", "99999999999"}}), 0, {rangeFailed}, {ok("1.1")}},
      {"no entries", Answer({}), 0, {}, {}},
      {"an empty body", "", 0, {}, {}},
      {"no document", "<html>fine</html>", 0, {}, {}},
      {"a document cut inside its second entry", "{\"response\":[{\"key\":\"1.1\",\"status\":-3},{\"key\":\"1.2", 0,
       {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    device_->Script(MibAnswer(c.body));
    bed_.ClearLog();
    EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), c.result);
    Lines lines = bed_.Lines();
    // The first three lines are the document, the exchange's and the finished line; the check
    // keeps the indexing and the iterator below within the list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], kRetrieved);
    EXPECT_EQ(lines[2], Finished(200, c.body));
    Lines rest(lines.begin() + 3, lines.end());
    Lines expected = c.requestLines;
    expected.insert(expected.end(), c.setLines.begin(), c.setLines.end());
    EXPECT_EQ(rest, expected);
  }
}

TEST_F(WebRequests, AStatusOtherThan200IsTheResult) {
  SET_MIB_ITEM items[] = {{"1.2", 1, "5"}};
  // The body holds a -1, which would give 1001 if it were read. With a status other than 200 the
  // body does not count, and the finished line shows an empty response.
  device_->Script(MibAnswer(Answer({{"1.2", "-1"}}), 503));
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.1", "alice", "s3cret"), 503);
  EXPECT_EQ(bed_.Lines().back(), Finished(503, ""));
  EXPECT_EQ(SetMibViaHttps(items, 1, "127.0.0.9", "alice", "s3cret"), 1000);  // nothing listens there
}

// A step of the exchange waits 5 s: a device that stays silent ends the
// password check with 1000 after that wait, long before the device would
// answer, and without a second send. The HTTP layer's waits end no earlier
// than asked, and it looks at a stalled transfer once a second.
TEST_F(WebRequests, ASilentDeviceEndsTheStepAtItsTimeOut) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  // The answer is due after 20 s, far beyond the upper bound below, so a call that waited for it
  // could not pass.
  device_->Script(R"({"/kestrel/device_info?src=template": [{"delay": 20, "body": "late"}]})");
  const auto start = steady_clock::now();
  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), 1000);
  const auto elapsedMs = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
  // The lower bound can be exact because the waits never end early. The upper one leaves 3 s for
  // the once-a-second look at a stalled transfer and for a slow machine.
  EXPECT_GE(elapsedMs, 5000) << "the receive ended before its time-out";
  EXPECT_LT(elapsedMs, 8000) << "the receive waited longer than its time-out";
  const std::string timedOut = std::to_string(tarnwick::ERROR_WINHTTP_TIMEOUT);
  EXPECT_EQ(bed_.Lines(), Lines{Line("Error on WinHttpReceiveResponse " + timedOut + " (127.0.0.1)\n")});
  EXPECT_EQ(Seen().size(), 1u);
}

TEST_F(WebRequests, WithoutALogLibraryTheResultsStay) {
  WebifBed::Options options;
  options.logLibrary = "";
  bed_.Configure(options);
  SET_MIB_ITEM items[] = {{"1.2", 1, "5"}, {"1.3", 1, "6"}};
  device_->Script(MibAnswer(Answer({{"1.2", "0"}, {"1.3", "-4"}})));
  // The -4 of the second entry gives 1004, the same as with logging: the result is made from the
  // answer and does not depend on the log calls.
  EXPECT_EQ(SetMibViaHttps(items, 2, "127.0.0.1", "alice", "s3cret"), 1004);
  EXPECT_TRUE(bed_.Entries().empty());
}

TEST_F(WebRequests, ConfirmPasswordReportsTheStatus) {
  const char *guarded = R"({"/kestrel/device_info?src=template": [{"auth": {"offer": ["Digest"],
      "accept": "Digest", "user": "alice", "password": "s3cret"}, "body": "{\"template\": 1}"}]})";
  // The credentials go out only after a 401, so the right password costs one such line before the
  // success. A wrong one is tried twice, and the second 401 in a row ends the exchange with 401 as
  // the result. A 403 asks for no credentials and is returned at once.
  const struct {
    const char *what;
    std::string script;
    const char *password;
    int status;
    Lines lines;
  } cases[] = {
      {"no credentials asked", R"({"/kestrel/device_info?src=template": [{"body": "x"}]})", "s3cret", 200,
       {kRetrieved}},
      {"right password", guarded, "s3cret", 200,
       {Line("The server requires authentication. Sending credentials\n"), kRetrieved}},
      {"wrong password", guarded, "wrong", 401,
       {Line("The server requires authentication. Sending credentials\n"),
        Line("The server requires authentication. Sending credentials\n"), Line("Two consecutive 401\n")}},
      {"another status", R"({"/kestrel/device_info?src=template": [{"status": 403}]})", "s3cret", 403,
       {Line("The status code does not indicate success: 403 \n")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    device_->Script(c.script);
    device_->ClearRequests();
    bed_.ClearLog();
    EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", c.password), c.status);
    EXPECT_EQ(bed_.Lines(), c.lines);
    auto seen = Seen();
    // Only the first request is looked at, because a case that is asked for credentials sends more
    // than one.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/kestrel/device_info?src=template");
    EXPECT_EQ(seen[0].body, "");
  }
}

// The certificate settings count only from files no one but root or the
// process's own user can change: a CA file someone else could change adds
// no CA, and a settings file someone else could change cannot turn the
// check off. The device's certificate is from the test CA, which only the
// CA file makes trusted.
TEST_F(WebRequests, CertificateSettingsCountOnlyFromTrustedFiles) {
  const uid_t nobody = OwnedFiles::Nobody();
  const std::string head =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\Tarnwick]\n";
  // The settings file under test replaces the bed's own, so it must name the log library itself.
  // That is also why an untrusted settings file leaves no lines at all: the library's name is in
  // the file that was ignored.
  const std::string logging = "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\KvUtilities]\n\"KvLogAPI\"=" +
                              tarnwick::test::RegString(TW_TESTLOG_LIB) + "\n";
  auto naming = [&](const std::string &caFile) {
    return head + "\"CertificateAuthorityFile\"=" + tarnwick::test::RegString(caFile) + "\n" + logging;
  };
  // Names no CA file, so a device accepted with these settings was accepted only because the check
  // is off.
  const std::string unchecked = head + "\"VerifyDeviceCertificate\"=dword:00000000\n" + logging;
  // Expected three times in a refused case, as a failed send is tried three times in all.
  const LoggedLine refused = Line("Error on WinHttpSendRequest 12175 (127.0.0.1)\n");
  const std::string ca = tarnwick::test::Certificates().caFile;
  struct Case {
    const char *what;
    bool accepted;
    Lines lines;  // none at all when the settings file itself is not trusted
    std::function<std::string(OwnedFiles &)> settingsFile;
  };
  const Case cases[] = {
      {"the CA file trusted", true, {kRetrieved},
       [&](OwnedFiles &t) { return t.File("registry.reg", naming(t.Copy("ca.pem", ca, 0644)), 0644); }},
      {"the CA file writable by others", false, {refused, refused, refused},
       [&](OwnedFiles &t) { return t.File("registry.reg", naming(t.Copy("ca.pem", ca, 0666)), 0644); }},
      {"the CA file owned by another user", false, {refused, refused, refused},
       [&](OwnedFiles &t) { return t.File("registry.reg", naming(t.Copy("ca.pem", ca, 0644, nobody)), 0644); }},
      {"the CA file in a folder writable by others", false, {refused, refused, refused},
       [&](OwnedFiles &t) {
         // The folder is made first, and the file inside it keeps mode 0644 and its owner, so the
         // folder's mode alone is what makes the file untrusted: whoever can write there could
         // swap the file.
         t.Dir("open", 0777);
         return t.File("registry.reg", naming(t.Copy("open/ca.pem", ca, 0644)), 0644);
       }},
      {"checking off in a trusted settings file", true, {kRetrieved},
       [&](OwnedFiles &t) { return t.File("registry.reg", unchecked, 0644); }},
      {"checking off in a settings file others can write", false, {},
       [&](OwnedFiles &t) { return t.File("registry.reg", unchecked, 0666, nobody); }},
      {"checking off in a settings file in a folder writable by others", false, {},
       [&](OwnedFiles &t) {
         t.Dir("open", 0777);
         return t.File("open/registry.reg", unchecked, 0644);
       }},
  };
  device_->Script(R"({"/kestrel/device_info?src=template": [{"body": "x"}]})");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each case keeps modes and owners from one case out of the next. It must live
    // until the call is done, as the settings are read from it.
    OwnedFiles tree;
    setenv("TARNWICK_REGISTRY", c.settingsFile(tree).c_str(), 1);
    device_->ClearRequests();
    bed_.ClearLog();
    EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), c.accepted ? 200 : 1000);
    EXPECT_EQ(bed_.Lines(), c.lines);
    EXPECT_EQ(Seen().size(), c.accepted ? 1u : 0u) << "no request may reach a device whose certificate was refused";
  }
}

// A device that trickles its answer, two bytes a second, each well inside
// the five seconds a read may wait: the body read ends after the four
// time-outs together, twenty seconds, as a failed read.
TEST_F(WebRequests, ConfirmPasswordEndsATricklingAnswer) {
  // 80 bytes at one every 0.5 s take 40 s. The read is given up after 20 s, with about half of
  // them received.
  std::string body;
  while (body.size() < 80) body += "0123456789";
  device_->Script(R"({"/kestrel/device_info?src=template": [{"trickle": 0.5, "body": ")" + body + R"("}]})");
  auto start = std::chrono::steady_clock::now();
  // The status came whole with the headers, and the check needs nothing from the body, so the
  // failed read is logged but the result stays 200.
  EXPECT_EQ(ConfirmPasswordViaHttps("127.0.0.1", "alice", "s3cret"), 200);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 25.0) << "the whole answer would take 40 seconds";
  EXPECT_EQ(bed_.Lines(), (Lines{kRetrieved, Line("Error on InternetQueryDataAvailable 0 (127.0.0.1)\n")}));
}

}  // namespace
