// The rule for the files the library trusts, case by case: who owns the
// file and each directory on its path, who may write them, the sticky bit,
// and links, which are resolved before anything is looked at.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "fixtures/owned_files.h"
#include "platform/trusted_file.h"

namespace {

using tarnwick::TrustedFilePath;
using tarnwick::test::OwnedFiles;

// One row of the table. A make function that leaves *resolved alone thereby says that the file
// must be refused.
struct Case {
  const char *what;
  // Makes the tree: the path asked about, and in *resolved the path the
  // answer must be when the file is trusted (empty: not trusted).
  std::function<std::string(OwnedFiles &, std::string *resolved)> make;
};

TEST(TrustedFile, OwnersModesDirectoriesAndLinks) {
  // The cases that need a foreign owner capture this id by reference; the others leave the owner
  // to the default.
  const uid_t nobody = OwnedFiles::Nobody();
  const Case cases[] = {
      {"0644, ours", [](OwnedFiles &t, std::string *r) { return *r = t.File("f", "x", 0644); }},
      {"0400, ours", [](OwnedFiles &t, std::string *r) { return *r = t.File("f", "x", 0400); }},
      {"0755, ours, executable", [](OwnedFiles &t, std::string *r) { return *r = t.File("f", "x", 0755); }},
      {"0664, the group can write", [](OwnedFiles &t, std::string *) { return t.File("f", "x", 0664); }},
      {"0646, others can write", [](OwnedFiles &t, std::string *) { return t.File("f", "x", 0646); }},
      {"0644, another user's", [&](OwnedFiles &t, std::string *) { return t.File("f", "x", 0644, nobody); }},
      {"in a 0755 directory",
       [](OwnedFiles &t, std::string *r) {
         t.Dir("d", 0755);
         return *r = t.File("d/f", "x", 0644);
       }},
      {"in a directory the group can write",
       [](OwnedFiles &t, std::string *) {
         // 0775 differs from the accepted 0755 by the group's write bit alone. Whoever may write a
         // directory can replace the files in it, however strict their own modes are.
         t.Dir("d", 0775);
         return t.File("d/f", "x", 0644);
       }},
      {"in a directory others can write",
       [](OwnedFiles &t, std::string *) {
         // 0757 sets the write bit for others but not for the group, so this case fails if only
         // the group's bit is tested.
         t.Dir("d", 0757);
         return t.File("d/f", "x", 0644);
       }},
      {"in a sticky directory anyone can write",
       [](OwnedFiles &t, std::string *r) {
         // With the sticky bit, an entry can be renamed or removed only by its owner, the
         // directory's owner or root. That is why a directory open to everyone is accepted here.
         t.Dir("d", 01777);
         return *r = t.File("d/f", "x", 0644);
       }},
      {"in a sticky directory of another user's",
       [&](OwnedFiles &t, std::string *) {
         // The sticky bit does not bind the directory's own owner, who could still swap the file,
         // so a foreign owner is refused.
         t.Dir("d", 01777, nobody);
         return t.File("d/f", "x", 0644);
       }},
      {"in a directory of another user's",
       [&](OwnedFiles &t, std::string *) {
         // The mode lets nobody but the owner write, but that owner is another user, who can
         // replace the file at will.
         t.Dir("d", 0755, nobody);
         return t.File("d/f", "x", 0644);
       }},
      {"two levels below a directory others can write",
       [](OwnedFiles &t, std::string *) {
         // The two directories nearest the file are fine. The refusal must come from d higher up,
         // whose writers could rename e and put another tree in its place.
         t.Dir("d", 0777);
         t.Dir("d/e", 0755);
         t.Dir("d/e/g", 0755);
         return t.File("d/e/g/f", "x", 0644);
       }},
      {"a directory of ours itself",
       [](OwnedFiles &t, std::string *r) { return *r = t.Dir("d", 0755); }},
      {"a link in a directory others can write, to a trusted file",
       [](OwnedFiles &t, std::string *r) {
         t.Dir("d", 0777);
         *r = t.File("f", "x", 0644);
         // The answer names f and not the link: the directory that holds the link is no part of
         // the resolved path, so its mode does not count.
         return t.Link("d/link", *r);
       }},
      {"a relative link to a file in a directory others can write",
       [](OwnedFiles &t, std::string *) {
         t.Dir("d", 0777);
         t.File("d/f", "x", 0644);
         // The link's text is relative to the directory holding the link, so it leads to d/f and
         // the open directory d decides the answer.
         return t.Link("link", "d/f");
       }},
      {"a link to a directory others can write, and a file there",
       [](OwnedFiles &t, std::string *) {
         t.Dir("d", 0777);
         t.File("d/f", "x", 0644);
         // Here the link is a directory in the middle of the path. Checking the name as given
         // would miss that the file really lies in d.
         t.Link("link", t.Path("d"));
         return t.Path("link/f");
       }},
      {"a path through '..' that leaves a directory others can write",
       [](OwnedFiles &t, std::string *r) {
         t.Dir("d", 0777);
         *r = t.File("f", "x", 0644);
         // Resolved, the path is simply f, so d drops out and its open mode does no harm.
         return t.Path("d/../f");
       }},
      {"doubled slashes, taken as the path they stand for",
       [](OwnedFiles &t, std::string *r) {
         t.Dir("d", 0755);
         t.File("d/f", "x", 0644);
         return *r = t.Root() + "//d//f";
       }},
      {"nothing there", [](OwnedFiles &t, std::string *) { return t.Path("missing"); }},
      {"a dangling link", [](OwnedFiles &t, std::string *) { return t.Link("link", t.Path("missing")); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each case lets the cases reuse names such as d and f, and resolved starts out
    // empty, which stands for a refusal.
    OwnedFiles tree;
    std::string resolved;
    const std::string path = c.make(tree, &resolved);
    EXPECT_EQ(TrustedFilePath(path.c_str()), resolved);
  }
  // A null pointer and an empty path get the same empty answer as an untrusted file, so callers
  // have one failure to check.
  EXPECT_EQ(TrustedFilePath(nullptr), "");
  EXPECT_EQ(TrustedFilePath(""), "");
}

TEST(TrustedFile, ARelativePathIsTakenFromTheWorkingDirectory) {
  OwnedFiles tree;
  const std::string file = tree.File("f", "x", 0644);
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  // The working directory belongs to the whole process. The answer is therefore kept in a variable
  // and the old directory restored before the result is compared.
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  const std::string resolved = TrustedFilePath("f");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(resolved, file);
}

// The process's own user is trusted beside root, and no one else: as
// "nobody", nobody's files pass and another user's do not. Runs in a child,
// which gives up root for good.
TEST(TrustedFile, TheEffectiveUserIsTrustedBesideRoot) {
  OwnedFiles tree;
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);  // so that nobody can reach the files
  const uid_t nobody = OwnedFiles::Nobody();
  // Any id that is neither root nor nobody will do. It is just a number and needs no account
  // behind it.
  const uid_t someoneElse = nobody - 1;
  const std::string theirs = tree.File("nobody", "x", 0644, nobody);
  const std::string roots = tree.File("root", "x", 0644, 0);
  const std::string others = tree.File("other", "x", 0644, someoneElse);
  // A directory of nobody's is refused in the table above, where another user asks. Here nobody
  // asks, so d/f must pass.
  tree.Dir("d", 0755, nobody);
  const std::string below = tree.File("d/f", "x", 0600, nobody);
  const pid_t pid = fork();
  if (pid == 0) {
    // For root, setuid changes the real, effective and saved ids together and cannot be undone,
    // hence the child. It leaves through _exit, which skips destructors and gtest's own reporting.
    if (setuid(nobody) != 0) _exit(100);
    // One bit for each check, so a single exit status can report several faults: 5 would mean that
    // the user's own file was refused and another user's taken. The bits add up to 15 at most and
    // cannot be confused with 100.
    int faults = 0;
    if (TrustedFilePath(theirs.c_str()) != theirs) faults |= 1;
    if (TrustedFilePath(roots.c_str()) != roots) faults |= 2;
    if (TrustedFilePath(others.c_str()) != "") faults |= 4;
    if (TrustedFilePath(below.c_str()) != below) faults |= 8;
    _exit(faults);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Separates a normal exit from death by a signal, for which the exit status would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 the user's own file, 2 root's, 8 a file in the user's directory was "
                                       "refused; 4 another user's was taken; 100 setuid failed";
}

}  // namespace
