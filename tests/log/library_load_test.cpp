// The shared library as a caller loads it: its two process-wide debug-output
// objects bind the configured log library while it loads and free it while
// it unloads, and the SNMP paths write no line. Each case runs in a child
// process that loads and unloads libtarnwick.so and answers with its exit
// status; the test log library's record shows what happened. Runs in a
// network namespace of its own, with snmpd for the SNMP paths.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "fixtures/child_process.h"
#include "fixtures/owned_files.h"
#include "fixtures/snmpd.h"
#include "fixtures/testlog/testlog_record.h"
#include "tarnwick.h"

namespace {

using tarnwick::test::InChild;
using tarnwick::test::LogCall;
using tarnwick::test::OwnedFiles;
using tarnwick::test::TestLogBed;
using Calls = std::vector<LogCall>;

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
  tarnwick::test::Snmpd agent;
  ASSERT_TRUE(agent.Start("udp:127.0.0.1:161"));
  TestLogBed bed;
  bed.SetLogLibrary(TW_TESTLOG_LIB);
  // Every export of the SNMP paths, on their success and their error roads;
  // an exit status above 0 says which step did not go as it should, so
  // that the roads are known to have been taken.
  int status = InChild([&] {
    void *lib = LoadTarnwick();
    if (lib == nullptr) return 100;
#define TW_EXPORT(name) auto name##_ = Export<decltype(name)>(lib, #name); if (!name##_) return 101;
    TW_EXPORT(WinsockStart) TW_EXPORT(WinsockClose) TW_EXPORT(Init) TW_EXPORT(Init2) TW_EXPORT(SetAddress)
    TW_EXPORT(SetAddressInfo) TW_EXPORT(SetOperation) TW_EXPORT(SetWaitTime) TW_EXPORT(SetOidMess)
    TW_EXPORT(GetValue) TW_EXPORT(GetValueEx) TW_EXPORT(GetValuesEx) TW_EXPORT(GetError_Sts)
    TW_EXPORT(GetError_Idx) TW_EXPORT(OidMessClear) TW_EXPORT(Quit) TW_EXPORT(Load) TW_EXPORT(LoadEx)
    TW_EXPORT(QuickLoad) TW_EXPORT(GetSetMIBs2)
#undef TW_EXPORT

    if (WinsockStart_() != 1) return 102;
    SNMP *get = nullptr, *set = nullptr, *silent = nullptr;
    Init_("private", SNMP_OP_GET, SNMP_PROTOCOL_IP, 100, &get);
    Init2_("private", "public", SNMP_OP_SET, SNMP_PROTOCOL_IP, 300, &set);
    Init2_("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 500, &silent);
    if (!get || !set || !silent) return 103;
    SetAddress_("127.0.0.1", get);
    addrinfo hints = {}, *info = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST;
    if (getaddrinfo("127.0.0.1", "161", &hints, &info) != 0) return 104;
    SetAddressInfo_(info, set);
    SetAddress_("127.0.0.2", silent);  // nothing answers there
    SetWaitTime_(0, 200000, silent);
    // snmpd answers; a busy machine may keep it past the default 2 s, which
    // would send the roads below down the no-answer one instead.
    SetWaitTime_(10, 0, get);
    SetWaitTime_(10, 0, set);

    OID_VALUE reads[2] = {};
    std::strcpy(reads[0].oid, "1.3.6.1.2.1.1.1.0");
    reads[0].type = SNMP_TYPE_NULL;
    std::strcpy(reads[1].oid, "1.3.6.1.2.1.1.2.0");
    reads[1].type = SNMP_TYPE_NULL;
    if (SetOidMess_(reads, 2, get) != 1 || SetOidMess_(reads, 2, silent) != 1) return 105;
    OID_VALUE write = {};
    std::strcpy(write.oid, "1.3.6.1.2.1.1.4.0");
    std::strcpy(write.value, "tarnwick");
    write.length = 8;
    write.type = SNMP_TYPE_OCTETS;
    if (SetOidMess_(&write, 1, set) != 1) return 106;
    OID_VALUE bad = {};
    std::strcpy(bad.oid, "not.an.oid");
    bad.type = 99;
    SetOidMess_(&bad, 1, silent);

    if (Load_(get) != 0) return 107;
    if (QuickLoad_(get) != 0) return 108;
    if (LoadEx_(0, set) != 0) return 109;
    if (Load_(silent) == 0) return 110;
    // A set of the wrong type: the agent answers with an error status.
    SetOperation_(SNMP_OP_SET, get);
    Load_(get);
    if (GetError_Sts_(get) == 0) return 111;
    GetError_Idx_(get);

    char buffer[300];
    int length = sizeof buffer;
    OID_VALUE out[3] = {};
    GetValue_(0, buffer, &length, get);
    GetValue_(7, buffer, &length, get);
    GetValueEx_(1, &out[0], get);
    GetValueEx_(-1, &out[0], get);
    GetValuesEx_(out, 3, get);
    GetValuesEx_(out, 1, get);
    OidMessClear_(get);
    Quit_(get);
    Quit_(set);
    Quit_(silent);
    Quit_(nullptr);
    freeaddrinfo(info);
    WinsockClose_();
    WinsockClose_();

    MIB_REQUEST request = {};
    char value[256] = {};
    request.readCommunity = "public";
    request.writeCommunity = "private";
    request.operation = SNMP_OP_GET;
    request.count = 1;
    request.host = "127.0.0.1";
    request.protocol = SNMP_PROTOCOL_IP;
    request.items[0] = {"1.3.6.1.2.1.1.5.0", SNMP_TYPE_NULL, sizeof value, value};
    if (GetSetMIBs2_(&request) != 0) return 112;
    return dlclose(lib) == 0 ? 0 : 113;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bed.Calls(), (Calls{{"load", {"full"}}, {"unload", {"full"}}}));
}

// A settings file, or a log library, that someone but root or the process's
// own user could change counts as missing: the library is not loaded, so
// its constructor leaves no mark. Each case builds its own tree.
TEST(LibraryLoad, OnlyFilesNoOneElseCanChangeAreTrusted) {
  const uid_t nobody = OwnedFiles::Nobody();
  const std::string settings = [] {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kovarin\\KvUtilities]\n";
    return text + "\"KvLogAPI\"=\"%TW_LOG_LIBRARY%\"\n";
  }();
  struct Case {
    const char *what;
    bool loaded;
    // Makes the tree: the settings file's path; sets TW_LOG_LIBRARY, which
    // the settings name the library by.
    std::function<std::string(OwnedFiles &)> make;
  };
  auto useLibrary = [](const std::string &path) { setenv("TW_LOG_LIBRARY", path.c_str(), 1); };
  const Case cases[] = {
      {"trusted settings naming a trusted library", true,
       [&](OwnedFiles &t) {
         useLibrary(t.Copy("log.so", TW_TESTLOG_LIB, 0755));
         return t.File("registry.reg", settings, 0644);
       }},
      {"settings owned by another user and writable by others", false,
       [&](OwnedFiles &t) {
         useLibrary(TW_TESTLOG_LIB);
         return t.File("registry.reg", settings, 0666, nobody);
       }},
      {"settings owned by another user", false,
       [&](OwnedFiles &t) {
         useLibrary(TW_TESTLOG_LIB);
         return t.File("registry.reg", settings, 0644, nobody);
       }},
      {"settings writable by the group", false,
       [&](OwnedFiles &t) {
         useLibrary(TW_TESTLOG_LIB);
         return t.File("registry.reg", settings, 0664);
       }},
      {"settings 0644 in a folder writable by others", false,
       [&](OwnedFiles &t) {
         useLibrary(TW_TESTLOG_LIB);
         t.Dir("open", 0777);
         return t.File("open/registry.reg", settings, 0644);
       }},
      {"settings 0644 in a folder writable by others with the sticky bit", true,
       [&](OwnedFiles &t) {
         useLibrary(TW_TESTLOG_LIB);
         t.Dir("sticky", 01777);
         return t.File("sticky/registry.reg", settings, 0644);
       }},
      {"settings in a folder of another user's", false,
       [&](OwnedFiles &t) {
         useLibrary(TW_TESTLOG_LIB);
         t.Dir("theirs", 0755, nobody);
         return t.File("theirs/registry.reg", settings, 0644);
       }},
      {"a library others can write", false,
       [&](OwnedFiles &t) {
         useLibrary(t.Copy("log.so", TW_TESTLOG_LIB, 0757));
         return t.File("registry.reg", settings, 0644);
       }},
      {"a library owned by another user", false,
       [&](OwnedFiles &t) {
         useLibrary(t.Copy("log.so", TW_TESTLOG_LIB, 0755, nobody));
         return t.File("registry.reg", settings, 0644);
       }},
      {"a library in a folder writable by others", false,
       [&](OwnedFiles &t) {
         t.Dir("open", 0777);
         useLibrary(t.Copy("open/log.so", TW_TESTLOG_LIB, 0755));
         return t.File("registry.reg", settings, 0644);
       }},
      {"a trusted link to a library in a folder writable by others", false,
       [&](OwnedFiles &t) {
         t.Dir("open", 0777);
         useLibrary(t.Link("log.so", t.Copy("open/log.so", TW_TESTLOG_LIB, 0755)));
         return t.File("registry.reg", settings, 0644);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TestLogBed bed;
    OwnedFiles tree;
    setenv("TARNWICK_REGISTRY", c.make(tree).c_str(), 1);
    const Calls whileLoaded = c.loaded ? Calls{{"load", {"full"}}} : Calls{};
    int status = InChild([&] {
      void *lib = LoadTarnwick();
      if (lib == nullptr) return 100;
      if (bed.Calls() != whileLoaded) return 101;
      return dlclose(lib) == 0 ? 0 : 102;
    });
    EXPECT_EQ(status, 0) << "100 libtarnwick.so did not load, 101 the log library was taken or left wrongly";
    EXPECT_EQ(bed.Calls().empty(), !c.loaded);
  }
  unsetenv("TW_LOG_LIBRARY");
}

}  // namespace
