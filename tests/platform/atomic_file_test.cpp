#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "tests/support/held_file.h"
#endif
#include "tests/support/firmware.h"
#include "tests/support/posix_only.h"
#include "tests/support/save_routes.h"
#include "tests/support/temp_folder.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

using test::kRoutes;
using test::Route;

class UseRoute {
 public:
  explicit UseRoute(const Route& route) { detail::g_tryUnnamedTemporary = route.unnamed; }
  ~UseRoute() { detail::g_tryUnnamedTemporary = true; }
};

// What a folder holds, to the byte: one line per entry below it.
using Snapshot = std::map<std::string, std::string>;

#ifdef _WIN32
// The attributes a save carries over.
std::string Attributes(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return "";
  std::string text;
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) text += "hidden ";
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) text += "read-only ";
  return text;
}
#else
std::string ModeAndOwner(unsigned mode, unsigned owner, unsigned group) {
  char text[64];
  std::snprintf(text, sizeof text, "%04o %u:%u ", mode & 07777, owner, group);
  return text;
}

#endif

// Bytes as a test message can show them: small ones as they are, big ones
// (the new content) by size and hash.
std::string Content(const std::string& bytes) {
  if (bytes.size() <= 64) return bytes;
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
}

// A regular file's description ends with its content.
std::string Describe(const fs::path& path) {
#ifdef _WIN32
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status)) return "gone";
  if (fs::is_regular_file(status)) return "file " + Attributes(path) + Content(test::ReadFile(path));
  if (fs::is_directory(status)) return "folder";
  return "other";
#else
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) return "gone";
  const std::string modeAndOwner = ModeAndOwner(info.st_mode, info.st_uid, info.st_gid);
  if (S_ISREG(info.st_mode)) return "file " + modeAndOwner + Content(test::ReadFile(path));
  if (S_ISLNK(info.st_mode)) return "link -> " + fs::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) return "folder " + modeAndOwner;
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISSOCK(info.st_mode)) return "socket";
  if (S_ISCHR(info.st_mode)) return "character device " + std::to_string(info.st_rdev);
  return "other";
#endif
}

Snapshot Take(const fs::path& folder) {
  Snapshot snapshot;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    snapshot[it->path().lexically_relative(folder).string()] = Describe(it->path());
  }
  return snapshot;
}

// Checks what a save left: a refusal whose text holds `refusal` with the
// target as it was, or success with the entry `written` now `described`;
// either way nothing else in the folder changed and no temporary file is left.
void ExpectSaveOutcome(const fs::path& folder, const fs::path& target, const std::string& problem,
                       const std::string& refusal, const std::string& written, const std::string& described,
                       const Snapshot& before, const std::string& beforeTarget) {
  Snapshot expected = before;
  if (written.empty()) {
    EXPECT_NE(problem.find(refusal), std::string::npos) << problem;
    EXPECT_EQ(Describe(target), beforeTarget);
  } else {
    EXPECT_EQ(problem, "");
    expected[written] = described;
  }
  EXPECT_EQ(Take(folder), expected);
}

// Saves in three pieces.
std::string Save(const fs::path& target, const std::string& bytes) {
  AtomicFile file;
  std::string problem = file.open(target);
  const std::size_t third = bytes.size() / 3;
  if (problem.empty()) problem = file.write(bytes.data(), third);
  if (problem.empty()) problem = file.write(bytes.data() + third, third);
  if (problem.empty()) problem = file.write(bytes.data() + 2 * third, bytes.size() - 2 * third);
  if (problem.empty()) problem = file.commit();
  return problem;
}

#ifndef _WIN32
mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

bool MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

#endif

const std::string kOld = "old content\n";
const std::string kNew = test::FirmwareBytes(100000);

#ifndef _WIN32
TEST(AtomicFile, EveryKindOfTarget) {
  const bool root = ::geteuid() == 0;
  const std::string longName = std::string(250, 'n');
  const std::string longestName = std::string(251, 'm') + ".bin";
  struct Case {
    std::string name;
    // Makes the target in the folder; returns the path the save is given.
    std::function<fs::path(const test::TempFolder&)> prepare;
    std::string written;  // the entry whose content becomes the new bytes; empty: the save is refused
    std::string problem;  // a part of the refusal's text
    bool asOrdinaryUser = false;
  };
  const Case cases[] = {
      {"new file", [](const auto& f) { return f / "new.bin"; }, "new.bin", ""},
      {"existing file keeps its permissions",
       [](const auto& f) {
         const auto path = f.write("old.bin", kOld + kOld + kOld);  // longer than nothing, shorter than new
         test::SetMode(path, 0640);
         return path;
       },
       "old.bin", ""},
      {"existing file of another owner keeps its owner",
       [root](const auto& f) {
         const auto path = f.write("theirs.bin", kOld);
         test::SetMode(path, 0664);
         if (root) (void)::chown(path.c_str(), test::kNobody, test::kNobody);
         return path;
       },
       "theirs.bin", ""},
      {"new file of a 250-byte name", [&](const auto& f) { return f / longName; }, longName, ""},
      {"existing file of a 255-byte name", [&](const auto& f) { return f.write(longestName, kOld); }, longestName,
       ""},
      {"link to a file",
       [](const auto& f) {
         f.write("real.bin", kOld);
         fs::create_symlink("real.bin", f / "link.bin");
         return f / "link.bin";
       },
       "real.bin", ""},
      {"link to a link to a file in a subfolder",
       [](const auto& f) {
         f.write("sub/real.bin", kOld);
         fs::create_symlink("sub/real.bin", f / "first.bin");
         fs::create_symlink(f / "first.bin", f / "link.bin");
         return f / "link.bin";
       },
       "sub/real.bin", ""},
      {"dangling link",
       [](const auto& f) {
         fs::create_symlink("nothing.bin", f / "link.bin");
         return f / "link.bin";
       },
       "", "link to a file that does not exist"},
      {"folder", [](const auto& f) { return f.makeFolder("folder.bin"); }, "", "a folder"},
      {"link to a folder",
       [](const auto& f) {
         f.makeFolder("folder");
         fs::create_symlink("folder", f / "link.bin");
         return f / "link.bin";
       },
       "", "a folder"},
      {"named pipe",
       [](const auto& f) {
         EXPECT_TRUE(test::MakeFifo(f / "pipe.bin"));
         return f / "pipe.bin";
       },
       "", "named pipe"},
      {"socket",
       [](const auto& f) {
         EXPECT_TRUE(MakeSocket(f / "socket"));
         return f / "socket";
       },
       "", "socket"},
      {"character device", [](const auto&) { return fs::path("/dev/null"); }, "", "character device"},
      {"missing folder", [](const auto& f) { return f / "no" / "such" / "file.bin"; }, "",
       "No such file or directory"},
      {"read-only file, for whom may not write it",
       [](const auto& f) {
         test::SetMode(f.path(), 0777);  // the folder may be written, the file not
         const auto path = f.write("readonly.bin", kOld);
         test::SetMode(path, 0444);
         return path;
       },
       "", "Permission denied", true},
      {"read-only file, for the user running the tests",
       [](const auto& f) {
         const auto path = f.write("readonly.bin", kOld);
         test::SetMode(path, 0444);
         return path;
       },
       root ? "readonly.bin" : "", root ? "" : "Permission denied"},  // root replaces it, as cp does
      {"file in a folder without write permission",
       [](const auto& f) {
         const auto path = f.write("open.bin", kOld);
         test::SetMode(path, 0666);  // the file may be written, its folder not
         test::SetMode(f.path(), 0555);
         return path;
       },
       "", "folder cannot be written: Permission denied", true},
      {"new file in a folder without write permission",
       [](const auto& f) {
         test::SetMode(f.path(), 0555);
         return f / "new.bin";
       },
       "", "folder cannot be written: Permission denied", true},
  };
  const std::string newFile = "file " + ModeAndOwner(0666 & ~Umask(), ::geteuid(), ::getegid());
  const auto devices = test::Entries("/dev");

  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const UseRoute use(route);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      test::TempFolder folder;
      test::SetMode(folder.path(), 0755);
      const fs::path target = c.prepare(folder);
      const Snapshot before = Take(folder.path());
      const std::string beforeTarget = Describe(target);
      struct stat old{};
      const bool replaces = !c.written.empty() && ::stat((folder / c.written).c_str(), &old) == 0;

      const std::string problem =
          c.asOrdinaryUser ? test::AsOrdinaryUser([&] { return Save(target, kNew); }) : Save(target, kNew);

      // A replaced file keeps mode and owner; a new one gets the usual ones.
      const std::string described =
          (replaces ? "file " + ModeAndOwner(old.st_mode, old.st_uid, old.st_gid) : newFile) + Content(kNew);
      ExpectSaveOutcome(folder.path(), target, problem, c.problem, c.written, described, before, beforeTarget);
      EXPECT_EQ(test::Entries("/dev"), devices);
    }
  }
}

#endif

// A folder that holds one old file, and what it held at the start.
struct OldFile {
  test::TempFolder folder;
  fs::path target = folder.write("out.bin", kOld);
  Snapshot before = Take(folder.path());
  [[nodiscard]] Snapshot now() const { return Take(folder.path()); }
};

// Starts a save and writes half the new bytes; empty text when all went well.
std::string StartHalfASave(AtomicFile& file, const fs::path& target) {
  std::string problem = file.open(target);
  if (problem.empty()) problem = file.write(kNew.data(), kNew.size() / 2);
  return problem;
}

TEST(AtomicFile, NothingIsWrittenUntilCommitAndAnAbortLeavesNothing) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const UseRoute use(route);
    const OldFile old;
    {
      AtomicFile file;
      ASSERT_EQ(StartHalfASave(file, old.target), "");
      EXPECT_EQ(file.unnamed(), route.unnamed);
      EXPECT_EQ(test::ReadFile(old.target), kOld);
      file.abort();
      EXPECT_FALSE(file.isOpen());
      EXPECT_NE(file.commit(), "") << "nothing left to commit";
      EXPECT_EQ(old.now(), old.before);

      ASSERT_EQ(StartHalfASave(file, old.target), "");
    }  // the destructor discards too
    EXPECT_EQ(old.now(), old.before);

    AtomicFile file;
    ASSERT_EQ(file.open(old.target), "");
    ASSERT_EQ(file.write(kNew.data(), kNew.size()), "");
    ASSERT_EQ(file.commit(), "");
    EXPECT_TRUE(test::ReadFile(old.target) == kNew);
    EXPECT_EQ(test::Entries(old.folder.path()), std::set<std::string>{"out.bin"});

    // A refused open is what later calls report.
    const std::string problem = file.open(old.folder.path());
    EXPECT_NE(problem, "");
    EXPECT_EQ(file.write("x", 1), problem);
    EXPECT_EQ(file.commit(), problem);
  }
}

#ifndef _WIN32
TEST(AtomicFile, AWriteThatFailsLeavesTheOldFileAndNoTemporaryFile) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const UseRoute use(route);
    const OldFile old;
    // A limit on file sizes makes write() fail with EFBIG past 4 KiB.
    const test::ChildOutcome outcome = test::InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("<no limit>");
      return Save(old.target, kNew);
    });
    EXPECT_TRUE(outcome.exited());
    EXPECT_EQ(outcome.text, std::strerror(EFBIG));
    EXPECT_EQ(old.now(), old.before);
  }
}

// Each signal that ends a program unless it is handled: kill, Ctrl+C, a
// closed terminal, Ctrl+\. One save, or many at once (as an update keeps
// its files fetched and waiting): every temporary file goes.
TEST(AtomicFile, ASaveEndedByASignalLeavesTheOldFileAndNoTemporaryFile) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    const UseRoute use(route);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
      for (const std::size_t saves : {std::size_t{1}, std::size_t{100}}) {
        SCOPED_TRACE(strsignal(signal));
        SCOPED_TRACE(saves);
        const OldFile old;
        const test::ChildOutcome outcome = test::InChild([&] {
          const rlimit noCore{0, 0};  // SIGQUIT would leave a core file
          ::setrlimit(RLIMIT_CORE, &noCore);
          std::vector<AtomicFile> files(saves);
          for (AtomicFile& file : files) {
            if (!StartHalfASave(file, old.target).empty()) return std::string("<could not start>");
          }
          // The named temporary files are there when the signal comes.
          if (old.now().size() != (route.unnamed ? 1u : 1u + saves)) return std::string("<unexpected files>");
          ::raise(signal);
          return std::string("<lived on>");
        });
        EXPECT_EQ(outcome.signal(), signal) << outcome.text;
        EXPECT_EQ(old.now(), old.before);
      }
    }
  }
}

TEST(AtomicFile, SigkillLeavesNothingWhereTheTemporaryFileHasNoName) {
  const OldFile old;
  const test::ChildOutcome outcome = test::InChild([&] {
    AtomicFile file;
    if (!StartHalfASave(file, old.target).empty()) return std::string("<could not start>");
    if (!file.unnamed()) return std::string("named");
    ::raise(SIGKILL);
    return std::string("<lived on>");
  });
  if (outcome.text == "named") GTEST_SKIP() << "this file system has no unnamed temporary files";
  EXPECT_EQ(outcome.signal(), SIGKILL) << outcome.text;
  EXPECT_EQ(old.now(), old.before);
}

constexpr Route kNamed = {"named temporary file", false};

// The names in `folder` that are not in `before`.
std::set<std::string> NewEntries(const fs::path& folder, const std::set<std::string>& before) {
  std::set<std::string> added;
  for (const std::string& name : test::Entries(folder)) {
    if (before.count(name) == 0) added.insert(name);
  }
  return added;
}

// Dates an entry (a link itself, not what it names) two hours back.
void MakeOld(const fs::path& path) {
  timespec times[2]{};
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 2 * 60 * 60;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The name of the temporary file that a save to `target` leaves when SIGKILL
// ends it half way on a file system without unnamed files.
std::string LeftBySigkill(const fs::path& target) {
  const std::set<std::string> before = test::Entries(target.parent_path());
  const test::ChildOutcome outcome = test::InChild([&] {
    const UseRoute named(kNamed);
    AtomicFile file;
    if (!StartHalfASave(file, target).empty()) return std::string("<could not start>");
    ::raise(SIGKILL);
    return std::string("<lived on>");
  });
  EXPECT_EQ(outcome.signal(), SIGKILL) << outcome.text;
  const std::set<std::string> left = NewEntries(target.parent_path(), before);
  return left.size() == 1 ? *left.begin() : "<" + std::to_string(left.size()) + " files left>";
}

// A save through a named temporary file in another process: half written on
// construction, and finished only when asked.
class SaveInAnotherProcess {
 public:
  explicit SaveInAnotherProcess(const fs::path& target) {
    if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(m_ready[0]);
      ::close(m_go[1]);
      const UseRoute named(kNamed);
      AtomicFile file;
      std::string problem = StartHalfASave(file, target);
      char go = 0;
      if (::write(m_ready[1], "r", 1) != 1 || ::read(m_go[0], &go, 1) != 1) ::_exit(3);
      if (problem.empty()) problem = file.write(kNew.data() + kNew.size() / 2, kNew.size() - kNew.size() / 2);
      if (problem.empty()) problem = file.commit();
      ::_exit(problem.empty() ? 0 : 1);
    }
    ::close(std::exchange(m_ready[1], -1));
    ::close(std::exchange(m_go[0], -1));
    char ready = 0;
    m_started = m_pid > 0 && ::read(m_ready[0], &ready, 1) == 1;
  }
  ~SaveInAnotherProcess() {
    (void)finish();
    for (const int fd : {m_ready[0], m_ready[1], m_go[0], m_go[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  SaveInAnotherProcess(const SaveInAnotherProcess&) = delete;
  SaveInAnotherProcess& operator=(const SaveInAnotherProcess&) = delete;

  [[nodiscard]] bool started() const { return m_started; }
  // Lets it write the rest and commit; true when its save went well.
  [[nodiscard]] bool finish() {
    if (m_pid <= 0) return false;
    const bool told = ::write(m_go[1], "g", 1) == 1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return told && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t m_pid = -1;
  int m_ready[2] = {-1, -1};
  int m_go[2] = {-1, -1};
  bool m_started = false;
};

// Where the file system has no unnamed files, a save ended where nothing can
// run (SIGKILL, a crash) leaves its temporary file: the next save into the
// folder removes it. Kept: the file of a save still running, in another
// process or in this one, however old; a file that may be a save's in the
// making (young); and every entry that is not a temporary file of ours.
TEST(AtomicFile, TheNextSaveRemovesStaleTemporaryFilesOnly) {
  const OldFile old;
  const test::TempFolder& folder = old.folder;
  const std::string stale = LeftBySigkill(folder / "killed.bin");
  const std::string young = LeftBySigkill(folder / "killed just now.bin");

  const std::set<std::string> beforeRunning = test::Entries(folder.path());
  AtomicFile running;
  {
    const UseRoute named(kNamed);
    ASSERT_EQ(StartHalfASave(running, folder / "running here.bin"), "");
  }
  SaveInAnotherProcess other(folder / "running elsewhere.bin");
  ASSERT_TRUE(other.started());
  ASSERT_EQ(NewEntries(folder.path(), beforeRunning).size(), 2u) << "the running saves' temporary files";

  for (const char* name : {".vostrel-0123456789AB", ".vostrel-0123456789abc", ".vostrel-0123456789a",
                           ".vostrel-0123456789ag", "vostrel-0123456789ab", ".vostrel-"}) {
    folder.write(name, kOld);
  }
  folder.makeFolder(".vostrel-00000000000f");
  fs::create_symlink("out.bin", folder / ".vostrel-00000000000e");
  for (const std::string& name : test::Entries(folder.path())) {
    if (name != young) MakeOld(folder / name);
  }

  std::set<std::string> kept = test::Entries(folder.path());
  ASSERT_EQ(kept.erase(stale), 1u) << stale;
  const UseRoute named(kNamed);
  EXPECT_EQ(Save(old.target, kNew), "");
  EXPECT_EQ(test::Entries(folder.path()), kept);

  // The running saves were left alone: both end well.
  EXPECT_EQ(running.write(kNew.data() + kNew.size() / 2, kNew.size() - kNew.size() / 2), "");
  EXPECT_EQ(running.commit(), "");
  EXPECT_TRUE(other.finish());
  EXPECT_TRUE(test::ReadFile(folder / "running here.bin") == kNew);
  EXPECT_TRUE(test::ReadFile(folder / "running elsewhere.bin") == kNew);
  EXPECT_TRUE(test::ReadFile(old.target) == kNew);
}

#endif

#ifdef _WIN32
// Prepares an old file of that name with those attributes.
std::function<fs::path(const test::TempFolder&)> OldWithAttributes(const char* name, DWORD attributes) {
  return [=](const test::TempFolder& f) {
    const auto path = f.write(name, kOld);
    ::SetFileAttributesW(path.c_str(), attributes);
    return path;
  };
}

TEST(AtomicFile, EveryKindOfTargetOnWindows) {
  struct Case {
    std::string name;
    // Makes the target in the folder; returns the path the save is given.
    std::function<fs::path(const test::TempFolder&)> prepare;
    fs::path written;     // the entry whose content becomes the new bytes; empty: the save is refused
    std::string problem;  // a part of the refusal's text
  };
  const Case cases[] = {
      {"new file", [](const auto& f) { return f / "new.bin"; }, "new.bin", ""},
      {"existing file", [](const auto& f) { return f.write("old.bin", kOld + kOld + kOld); }, "old.bin", ""},
      {"hidden file stays hidden", OldWithAttributes("hidden.bin", FILE_ATTRIBUTE_HIDDEN), "hidden.bin", ""},
      {"new file of a Cyrillic name", [](const auto& f) { return f / fs::path(u8"Новый.bin"); },
       fs::path(u8"Новый.bin"), ""},
      {"existing file in a Cyrillic folder",
       [](const auto& f) { return f.write(fs::path(u8"Папка") / fs::path(u8"Старый.bin"), kOld); },
       fs::path(u8"Папка") / fs::path(u8"Старый.bin"), ""},
      {"drive letter and backslashes", [](const auto& f) { return fs::path(f / "back.bin").make_preferred(); },
       "back.bin", ""},
      {"drive letter and forward slashes",
       [](const auto& f) { return fs::path((f / "forward.bin").generic_string()); }, "forward.bin", ""},
      {"folder", [](const auto& f) { return f.makeFolder("folder.bin"); }, "", "a folder"},
      {"device NUL", [](const auto&) { return fs::path("NUL"); }, "", "a device"},
      {"device NUL in the folder", [](const auto& f) { return f / "NUL"; }, "", "a device"},
      {"missing folder", [](const auto& f) { return f / "no" / "such" / "file.bin"; }, "",
       "No such file or directory"},
      {"read-only file", OldWithAttributes("readonly.bin", FILE_ATTRIBUTE_READONLY), "", "read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const fs::path target = c.prepare(folder);
    const Snapshot before = Take(folder.path());
    const std::string beforeTarget = Describe(target);
    const std::string attributes = c.written.empty() ? "" : Attributes(folder / c.written);
    const std::string problem = Save(target, kNew);
    // A replaced file keeps its attributes.
    ExpectSaveOutcome(folder.path(), target, problem, c.problem, c.written.empty() ? "" : c.written.string(),
                      "file " + attributes + Content(kNew), before, beforeTarget);
    for (const auto& file : Take(folder.path())) {
      ::SetFileAttributesW((folder / file.first).c_str(), FILE_ATTRIBUTE_NORMAL);  // removable again
    }
  }
}

// Another program holding the target open (as an editor does) keeps it from
// being replaced: before the save, it is refused at once; from the middle of
// the save on, the replace fails. Either way the old file stays, nothing else
// is left, and the message says why.
TEST(AtomicFile, ATargetOpenInAnotherProgramStaysAsItWas) {
  const std::string inUse = "it is open in another program";
  const OldFile old;
  {
    const test::HeldFile held(old.target);
    AtomicFile file;
    EXPECT_EQ(file.open(old.target), inUse);
    EXPECT_EQ(old.now(), old.before);
  }
  AtomicFile file;
  ASSERT_EQ(StartHalfASave(file, old.target), "");
  {
    const test::HeldFile held(old.target);
    EXPECT_EQ(file.write(kNew.data() + kNew.size() / 2, kNew.size() - kNew.size() / 2), "");
    EXPECT_EQ(file.commit(), inUse);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(old.now(), old.before);
  }
  // Let go: the same save goes through.
  EXPECT_EQ(SaveWholeFile(old.target, kNew), "");
  EXPECT_TRUE(test::ReadFile(old.target) == kNew);
  EXPECT_EQ(test::Entries(old.folder.path()), std::set<std::string>{"out.bin"});
}
#endif

}  // namespace
}  // namespace vostrel
