// The shared library as a caller loads it: its two process-wide debug-output
// objects bind the configured log library while it loads and free it while
// it unloads, and the SNMP paths write no line. Each case runs in a child
// process that loads and unloads libtarnwick.so and answers with its exit
// status; the test log library's record shows what happened.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "fixtures/testlog/testlog_record.h"
#include "tarnwick.h"

namespace {

using twtest::LogCall;
using twtest::TestLogBed;
using Calls = std::vector<LogCall>;

// Runs body in a child process: its exit status, or 128 + the signal that
// ended it.
int InChild(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Unloaded(const TestLogBed &bed) {
  for (const auto &c : bed.Calls())
    if (c.entry == "unload") return true;
  return false;
}

void *LoadTarnwick() { return dlopen(TW_LIBTARNWICK, RTLD_NOW | RTLD_LOCAL); }

// The export name of the library at handle, typed as the header declares it.
template <class F>
F *Export(void *handle, const char *name) {
  return reinterpret_cast<F *>(dlsym(handle, name));
}

TEST(LibraryLoad, BothProcessWideObjectsHoldTheLogLibrary) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  // Gives back loads of the test log library one at a time until it goes:
  // the number it took is the number of holders. The process ends without
  // unloading libtarnwick.so, whose loads are gone by then.
  int holders = InChild([&] {
    if (LoadTarnwick() == nullptr) return 100;
    void *log = dlopen(TW_TESTLOG_LIB, RTLD_NOW | RTLD_NOLOAD);
    if (log == nullptr) return 101;
    dlclose(log);
    for (int taken = 1; taken <= 10; ++taken) {
      dlclose(log);
      if (Unloaded(bed)) return taken;
    }
    return 102;
  });
  EXPECT_EQ(holders, 2);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"full"}}, {"unload", {"full"}}}));
}

TEST(LibraryLoad, UnloadingFreesTheLogLibrary) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  int status = InChild([&] {
    void *lib = LoadTarnwick();
    if (lib == nullptr) return 100;
    if (bed.Calls() != Calls{{"load", {"full"}}}) return 101;
    if (dlclose(lib) != 0) return 102;
    if (dlopen(TW_TESTLOG_LIB, RTLD_NOW | RTLD_NOLOAD) != nullptr) return 103;
    if (dlopen(TW_LIBTARNWICK, RTLD_NOW | RTLD_NOLOAD) != nullptr) return 104;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"full"}}, {"unload", {"full"}}}));
}

TEST(LibraryLoad, WithoutAUsableLogLibraryNothingStaysLoaded) {
  struct Case {
    const char *what;
    const char *library;  // null: no registry file
    Calls whileLoaded;
  } cases[] = {
      {"no registry file", nullptr, {}},
      {"nothing at the path", "/nonexistent/log.so", {}},
      // Each object tries for itself and frees what it loaded at once.
      {"no OpenA", TW_TESTLOG_LIB_NO_OPENA,
       {{"load", {"no-opena"}}, {"unload", {"no-opena"}}, {"load", {"no-opena"}}, {"unload", {"no-opena"}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestLogBed bed;
    if (c.library) bed.SetLogLibrary(c.library);
    else setenv("TARNWICK_REGISTRY", (bed.Dir() + "/none.reg").c_str(), 1);
    int status = InChild([&] {
      void *lib = LoadTarnwick();
      if (lib == nullptr) return 100;
      if (bed.Calls() != c.whileLoaded) return 101;
      return dlclose(lib) == 0 ? 0 : 102;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(bed.Calls(), c.whileLoaded);
  }
}

TEST(LibraryLoad, TheSnmpPathsWriteNoLine) {
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  int status = InChild([&] {
    void *lib = LoadTarnwick();
    if (lib == nullptr) return 100;
    auto winsockStart = Export<decltype(WinsockStart)>(lib, "WinsockStart");
    auto winsockClose = Export<decltype(WinsockClose)>(lib, "WinsockClose");
    auto init = Export<decltype(Init)>(lib, "Init");
    auto init2 = Export<decltype(Init2)>(lib, "Init2");
    auto setAddress = Export<decltype(SetAddress)>(lib, "SetAddress");
    auto setAddressInfo = Export<decltype(SetAddressInfo)>(lib, "SetAddressInfo");
    auto setOperation = Export<decltype(SetOperation)>(lib, "SetOperation");
    auto setWaitTime = Export<decltype(SetWaitTime)>(lib, "SetWaitTime");
    auto setOidMess = Export<decltype(SetOidMess)>(lib, "SetOidMess");
    auto getValue = Export<decltype(GetValue)>(lib, "GetValue");
    auto getValueEx = Export<decltype(GetValueEx)>(lib, "GetValueEx");
    auto getValuesEx = Export<decltype(GetValuesEx)>(lib, "GetValuesEx");
    auto getErrorSts = Export<decltype(GetError_Sts)>(lib, "GetError_Sts");
    auto getErrorIdx = Export<decltype(GetError_Idx)>(lib, "GetError_Idx");
    auto oidMessClear = Export<decltype(OidMessClear)>(lib, "OidMessClear");
    auto quit = Export<decltype(Quit)>(lib, "Quit");
    if (!winsockStart || !winsockClose || !init || !init2 || !setAddress || !setAddressInfo || !setOperation ||
        !setWaitTime || !setOidMess || !getValue || !getValueEx || !getValuesEx || !getErrorSts || !getErrorIdx ||
        !oidMessClear || !quit)
      return 101;

    winsockStart();
    SNMP *handle = nullptr, *second = nullptr;
    init("private", 0, 2, 100, &handle);
    init2("private", "public", 1, 2, 100, &second);
    if (handle == nullptr || second == nullptr) return 102;
    setAddress("127.0.0.1", handle);
    addrinfo hints = {}, *info = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    if (getaddrinfo("127.0.0.1", "161", &hints, &info) != 0) return 103;
    setAddressInfo(info, second);
    setOperation(3, handle);
    setWaitTime(0, 100000, handle);

    OID_VALUE records[3] = {};
    std::strcpy(records[0].oid, "1.3.6.1.2.1.1.5.0");
    records[0].type = 5;
    std::strcpy(records[1].oid, "1.3.6.1.2.1.1.4.0");
    std::strcpy(records[1].value, "abc");
    records[1].length = 3;
    records[1].type = 4;
    std::strcpy(records[2].oid, "1.3.6.1.2.1.1.7.0");
    records[2].length = 72;
    records[2].type = 2;
    setOidMess(records, 3, handle);
    setOidMess(records, 3, second);
    // Malformed input takes the error paths.
    OID_VALUE bad = {};
    std::strcpy(bad.oid, "not.an.oid");
    bad.type = 99;
    setOidMess(&bad, 1, second);

    char buffer[64];
    int length = sizeof buffer;
    OID_VALUE out[3] = {};
    getValue(0, buffer, &length, handle);
    getValue(7, buffer, &length, handle);
    getValueEx(1, &out[0], handle);
    getValueEx(-1, &out[0], handle);
    getValuesEx(out, 3, handle);
    getValuesEx(out, 1, handle);
    getErrorSts(handle);
    getErrorIdx(handle);
    oidMessClear(handle);
    getValuesEx(out, 3, handle);
    quit(handle);
    quit(second);
    quit(nullptr);
    freeaddrinfo(info);
    winsockClose();
    winsockClose();
    return dlclose(lib) == 0 ? 0 : 104;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"full"}}, {"unload", {"full"}}}));
}

}  // namespace
