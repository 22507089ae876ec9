// vostrel-cli run as a program under what the system can do to it: standard
// streams closed, a limit on file sizes, a signal in the middle of a save or
// an update, a file system without unnamed temporary files, two updates of
// one tree at once.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/firmware.h"
#ifdef VOSTREL_WITH_UPDATE
#include "tests/support/http_server.h"
#endif
#include "tests/support/process.h"
#include "tests/support/save_routes.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

using test::kRoutes;
using test::Route;

// From here on the system refuses unnamed files (open with O_TMPFILE) as a
// file system without them does, for this process and the program it
// executes. Called in the child before exec; a child that cannot do it ends
// with status 125.
void RefuseUnnamedFiles() {
#if defined(__x86_64__)
  constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "the system call filter needs this architecture's audit number"
#endif
  static_assert(std::endian::native == std::endian::little, "the filter reads the low half of the flags first");
  constexpr std::uint32_t kUnnamed = O_TMPFILE & ~O_DIRECTORY;
  constexpr std::uint32_t kFlags = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);  // openat's third
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    ::_exit(125);
  }
}

// The temporary files of a save in `folder`, by the prefix of their names.
std::set<std::string> TemporaryFiles(const fs::path& folder) {
  std::set<std::string> found;
  for (const std::string& name : test::Entries(folder)) {
    if (name.starts_with(".vostrel-")) found.insert(name);
  }
  return found;
}

// Waits until a temporary file shows in `folder`: a save has started there.
// False when none came within a minute (the test then fails; it never hangs).
bool WaitForATemporaryFile(const fs::path& folder) {
  for (int i = 0; i < 6000; ++i) {
    if (!TemporaryFiles(folder).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::vector<std::string> CliCommand(std::vector<std::string> args) {
  args.insert(args.begin(), VOSTREL_CLI_PATH);
  return args;
}

// A firmware image with an unknown CID (the load warns on stderr while the
// save is open), a plugin of one change, and one of many: its log, about 28
// bytes a change, is far larger than stdio's buffer and a pipe's together.
class CliHazard : public testing::Test {
 protected:
  static constexpr std::size_t kChanges = 6000;
  static constexpr std::size_t kSpacing = 16;

  void SetUp() override {
    firmware = test::FirmwareBytes(0x100 + kChanges * kSpacing, 0x2A);
    firmwarePath = folder.write("fw.bin", firmware).string();
    std::string text = "[Plugin]\r\nMulti=" + std::to_string(kChanges) + "\r\n";
    manyPatched = firmware;
    for (std::size_t i = 0; i < kChanges; ++i) {
      const std::size_t offset = 0x100 + i * kSpacing;
      const std::string n = i == 0 ? "" : std::to_string(i);
      manyPatched[offset] = static_cast<char>(~firmware[offset]);
      text += "Offset" + n + "=" + IntToHex(static_cast<std::uint32_t>(offset), 8) + "\r\nSearchData" + n + "=" +
              test::HexOf(firmware, offset, 1) + "\r\nReplaceData" + n + "=" + test::HexOf(manyPatched, offset, 1) +
              "\r\n";
    }
    many = folder.write("plugins/Many.vrx", text).string();
    one = folder.write("plugins/One.vrx", test::CrLfLines({"[Plugin]", "Offset=00000020",
                                                           "SearchData=" + test::HexOf(firmware, 0x20, 2),
                                                           "ReplaceData=CAFE"}))
              .string();
    out = folder.write("out/out.bin", "old").string();
  }

  test::TempFolder folder;
  std::string firmware, manyPatched;
  std::string firmwarePath, many, one, out;
};

// Started without some standard streams (`<&- >&-`), the program never gives
// their numbers to the files it opens: the log lines and warnings written
// there would land in the saved image. Its writes to a closed stdout fail as
// they always did, which it reports; the image is saved as it should be.
TEST_F(CliHazard, FilesNeverTakeTheNumbersOfClosedStandardStreams) {
  struct Case {
    std::string name;
    std::vector<int> closed;
    int exitCode;
    std::string err;  // a piece of stderr; empty: none captured
  };
  const Case cases[] = {
      {"stdin and stdout", {STDIN_FILENO, STDOUT_FILENO}, 2,
       "vostrel-cli: cannot write to standard output: Bad file descriptor"},
      {"stdout", {STDOUT_FILENO}, 2, "vostrel-cli: cannot write to standard output: Bad file descriptor"},
      {"stderr", {STDERR_FILENO}, 0, ""},
      {"stdin and stderr", {STDIN_FILENO, STDERR_FILENO}, 0, ""},
      {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, 2, ""},
  };
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      test::WriteFile(out, "old");
      test::ProcessOptions options;
      options.beforeExec = [&] {
        if (!route.unnamed) RefuseUnnamedFiles();
        for (const int fd : c.closed) ::close(fd);
      };
      const auto result = test::RunProcess(CliCommand({"patch", firmwarePath, many, "-o", out}), options);
      EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
      if (c.err.empty()) {
        EXPECT_EQ(result.err, "");
      } else {
        EXPECT_NE(result.err.find("vostrel-cli: warning: Bad description"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
      }
      const std::string saved = test::ReadFile(out);
      EXPECT_EQ(saved.size(), manyPatched.size());
      EXPECT_TRUE(saved == manyPatched) << "the image, byte for byte";
      EXPECT_EQ(test::Entries(fs::path(out).parent_path()), std::set<std::string>{"out.bin"});
    }
  }
}

// A limit on file sizes (`ulimit -f`) below the image's size makes the save
// fail: said on stderr as a file error, the old output kept, nothing left
// behind; the program is not ended by SIGXFSZ without a word.
TEST_F(CliHazard, AFileSizeLimitBelowTheImageIsAFileError) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    test::ProcessOptions options;
    options.beforeExec = [&] {
      if (!route.unnamed) RefuseUnnamedFiles();
      std::signal(SIGXFSZ, SIG_DFL);  // as a shell starts it
      const rlimit limit{firmware.size() / 4, firmware.size() / 4};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
    };
    const auto result = test::RunProcess(CliCommand({"patch", firmwarePath, one, "-o", out}), options);
    EXPECT_EQ(result.signal, 0) << strsignal(result.signal);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("vostrel-cli: the patched image was not saved to " + out + ": " + std::strerror(EFBIG)),
              std::string::npos)
        << result.err;
    EXPECT_EQ(test::ReadFile(out), "old");
    EXPECT_EQ(test::Entries(fs::path(out).parent_path()), std::set<std::string>{"out.bin"});
  }
}

// vostrel-cli saving through a named temporary file, held in the middle of
// the save: its log fills a pipe that nobody reads. The save cannot end
// before the program is ended.
class HeldSave {
 public:
  HeldSave(const std::vector<std::string>& args, const fs::path& outFolder) {
    if (::pipe(m_log) != 0) return;
    ::fcntl(m_log[1], F_SETPIPE_SZ, 4096);  // as small as a pipe can be: the log soon fills it
    test::ProcessOptions options;
    options.beforeExec = [this] {
      RefuseUnnamedFiles();
      ::dup2(m_log[1], STDOUT_FILENO);
      ::close(m_log[0]);
      ::close(m_log[1]);
      const rlimit noCore{0, 0};  // SIGQUIT would leave a core file
      ::setrlimit(RLIMIT_CORE, &noCore);
    };
    m_started = test::StartProcess(CliCommand(args), options);
    ::close(std::exchange(m_log[1], -1));
    m_saving = m_started.pid > 0 && WaitForATemporaryFile(outFolder);
  }
  ~HeldSave() {
    if (m_started.pid > 0 && !m_ended) end(SIGKILL);
    for (const int fd : m_log) {
      if (fd >= 0) ::close(fd);
    }
  }
  HeldSave(const HeldSave&) = delete;
  HeldSave& operator=(const HeldSave&) = delete;

  // Whether its temporary file showed.
  [[nodiscard]] bool saving() const { return m_saving; }
  // Sends `signal` and waits for the program to end.
  test::ProcessResult end(int signal) {
    if (m_started.pid <= 0) return {};  // never kill(-1)
    m_ended = true;
    ::kill(m_started.pid, signal);
    return test::WaitForProcess(m_started);
  }

 private:
  int m_log[2] = {-1, -1};
  test::StartedProcess m_started;
  bool m_saving = false;
  bool m_ended = false;
};

// A signal that ends the program in the middle of a save, where the file
// system has no unnamed files, leaves no temporary file and the old output.
TEST_F(CliHazard, ASignalDuringASaveLeavesNoTemporaryFile) {
  const fs::path outFolder = fs::path(out).parent_path();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    HeldSave save({"patch", firmwarePath, many, "-o", out}, outFolder);
    ASSERT_TRUE(save.saving()) << "no save started";
    const test::ProcessResult result = save.end(signal);
    EXPECT_EQ(result.signal, signal) << "exit status " << result.exitCode << ": " << result.err;
    EXPECT_EQ(test::ReadFile(out), "old");
    EXPECT_EQ(test::Entries(outFolder), std::set<std::string>{"out.bin"});
  }
}

// SIGKILL ends the program where nothing can run: where the file system has
// no unnamed files, its temporary file stays. A later run that saves into the
// same folder removes it once it is old.
TEST_F(CliHazard, ATemporaryFileLeftBySigkillGoesWithALaterSave) {
  const fs::path outFolder = fs::path(out).parent_path();
  {
    HeldSave save({"patch", firmwarePath, many, "-o", out}, outFolder);
    ASSERT_TRUE(save.saving()) << "no save started";
    EXPECT_EQ(save.end(SIGKILL).signal, SIGKILL);
  }
  const std::set<std::string> left = TemporaryFiles(outFolder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(test::ReadFile(out), "old");

  // Two hours later.
  timespec times[2]{};
  times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - 2 * 60 * 60;
  ASSERT_EQ(::utimensat(AT_FDCWD, (outFolder / *left.begin()).c_str(), times, 0), 0);
  test::ProcessOptions named;
  named.beforeExec = RefuseUnnamedFiles;
  const auto again = test::RunProcess(CliCommand({"patch", firmwarePath, one, "-o", out}), named);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(test::Entries(outFolder), std::set<std::string>{"out.bin"});
  EXPECT_EQ(test::ReadFile(out).size(), firmware.size());
}

#ifdef VOSTREL_WITH_UPDATE
// Every entry under `root`, folders included, by its path relative to `root`.
std::set<std::string> Everything(const fs::path& root) {
  std::set<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    found.insert(it->path().lexically_relative(root).string());
  }
  return found;
}

// Waits until `holds` (a look at the files) is true; false when it was not
// within a minute (the test then fails; it never hangs).
bool WaitUntil(const std::function<bool()>& holds) {
  for (int i = 0; i < 6000; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// vostrel-cli started and not yet waited for; ended with SIGKILL when the
// test leaves before it has waited (a failed assertion, a stopped program).
class RunningCli {
 public:
  RunningCli(const std::vector<std::string>& args, const test::ProcessOptions& options)
      : m_started(test::StartProcess(CliCommand(args), options)) {}
  ~RunningCli() {
    if (m_started.pid > 0 && !m_waited) (void)end(SIGKILL);
  }
  RunningCli(const RunningCli&) = delete;
  RunningCli& operator=(const RunningCli&) = delete;

  [[nodiscard]] bool started() const { return m_started.pid > 0; }
  void send(int signal) const {
    if (m_started.pid > 0) ::kill(m_started.pid, signal);  // never kill(-1)
  }
  test::ProcessResult wait() {
    if (m_started.pid <= 0 || m_waited) return {};
    m_waited = true;
    return test::WaitForProcess(m_started);
  }
  test::ProcessResult end(int signal) {
    send(signal);
    send(SIGCONT);  // a stopped program would not see it
    return wait();
  }

 private:
  test::StartedProcess m_started;
  bool m_waited = false;
};

// Updates of a tree (Plugins) from the test server, run as programs.
class CliUpdateHazard : public testing::Test {
 protected:
  // The server's links.lst: each line (PHONE/REVISION/FILE) under the base URL.
  void serveLinks(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += base + line + "\r\n";
    folder.write("served/vostrel/plugins/links.lst", bytes);
  }
  void servePlugin(const std::string& relative, const std::string& bytes) {
    folder.write("served/vostrel/plugins/" + relative, bytes);
  }
  [[nodiscard]] std::vector<std::string> update() const {
    return {"update", "--base-url", base, "--plugins", plugins.string(), "--parallel", "32"};
  }

  test::TempFolder folder;
  fs::path plugins = folder.makeFolder("Plugins");
  test::HttpServer server{folder.makeFolder("served")};
  std::string base = server.url("/vostrel/plugins/");
};

// A signal in the middle of an update with many files under way: 40 fetched
// whole and waiting to be put in place, 32 more in flight (the test server
// trickles the _trickle ones for a minute). It removes every temporary file,
// however many, and every folder the update made for them; the folder the
// user made stays.
TEST_F(CliUpdateHazard, ASignalLeavesNoTemporaryFileAndNoFolderTheUpdateMade) {
  constexpr int kWaiting = 40;
  constexpr int kInFlight = 32;
  std::vector<std::string> lines;
  for (int i = 0; i < kWaiting; ++i) {
    lines.push_back("F/R" + std::to_string(i) + "/p.vrx");
    servePlugin(lines.back(), "plugin " + std::to_string(i));
  }
  for (int i = 0; i < kInFlight; ++i) lines.push_back("T/R" + std::to_string(i) + "/_trickle.vrx");
  serveLinks(lines);
  const auto allStarted = [&] {
    for (int i = 0; i < kInFlight; ++i) {
      if (!fs::is_directory(plugins / "T" / ("R" + std::to_string(i)))) return false;
    }
    return true;
  };
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      SCOPED_TRACE(strsignal(signal));
      test::ProcessOptions options;
      options.beforeExec = [&] {
        if (!route.unnamed) RefuseUnnamedFiles();
        const rlimit noCore{0, 0};  // SIGQUIT would leave a core file
        ::setrlimit(RLIMIT_CORE, &noCore);
      };
      fs::remove_all(plugins);
      folder.makeFolder("Plugins/Mine/R1");
      RunningCli cli(update(), options);
      ASSERT_TRUE(cli.started());
      // The last line has started only once the 40 before it have ended.
      ASSERT_TRUE(WaitUntil(allStarted)) << "the lines in flight did not all start";
      if (!route.unnamed) {
        EXPECT_EQ(TemporaryFiles(plugins / "F/R0").size(), 1u) << "fetched and waiting";
      }
      const test::ProcessResult result = cli.end(signal);
      EXPECT_EQ(result.signal, signal) << "exit status " << result.exitCode << ": " << result.err;
      const std::set<std::string> left = Everything(plugins);
      EXPECT_EQ(std::count_if(left.begin(), left.end(),
                              [](const std::string& path) { return path.find(".vostrel-") != std::string::npos; }),
                0)
          << "temporary files left";
      EXPECT_EQ(left, (std::set<std::string>{"Mine", "Mine/R1", "links.lst"}));
    }
  }
}

// Two updates of one tree never run at once: one that finds another at work
// says the tree is busy and does nothing. Otherwise the first, at its end,
// could remove as empty a folder that holds the second's file being fetched.
// The first is stopped in the middle (the test server sends the _slow file
// over 5 s), so that it holds the tree however long the second takes.
TEST_F(CliUpdateHazard, ASecondUpdateOfTheTreeSaysItIsBusyAndDoesNothing) {
  servePlugin("W800/R1/a.vrx", "A");
  serveLinks({"K750/R1/_slow.vrx", "W800/R1/a.vrx"});
  RunningCli first(update(), {});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(WaitUntil([&] { return fs::is_directory(plugins / "K750/R1"); })) << "the first did not start";
  first.send(SIGSTOP);
  const std::set<std::string> during = Everything(plugins);
  const test::ProcessResult second = test::RunProcess(CliCommand(update()), test::ProcessOptions{});
  first.send(SIGCONT);
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "vostrel-cli: the plugin tree " + plugins.string() +
                            " is busy: another update of it is running; try again once it has ended\n");
  EXPECT_EQ(Everything(plugins), during) << "the second touched nothing";

  const test::ProcessResult result = first.wait();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "K750/R1/_slow.vrx\nW800/R1/a.vrx\n");
  EXPECT_EQ(Everything(plugins), (std::set<std::string>{"K750", "K750/R1", "K750/R1/_slow.vrx", "W800", "W800/R1",
                                                        "W800/R1/a.vrx", "links.lst"}));
}

// SIGKILL ends an update where nothing can run: the folders it made stay.
// The next update removes those that are empty; a folder that holds
// something, or that the update did not make, stays.
TEST_F(CliUpdateHazard, EmptyFoldersLeftBySigkillGoWithTheNextUpdate) {
  serveLinks({"K2/R1/missing.vrx", "K3/R1/_trickle.vrx"});
  folder.makeFolder("Plugins/Mine/R1");
  {
    RunningCli killed(update(), {});
    ASSERT_TRUE(killed.started());
    // K3/R1 is made after the line of K2/R1 started; an empty K2/R1 then
    // says that line has ended.
    ASSERT_TRUE(WaitUntil([&] { return fs::is_directory(plugins / "K3/R1") && fs::is_empty(plugins / "K2/R1"); }));
    EXPECT_EQ(killed.end(SIGKILL).signal, SIGKILL);
  }
  ASSERT_TRUE(fs::is_directory(plugins / "K2/R1")) << "left behind";
  test::WriteFile(plugins / "K3/R1/mine.vrx", "mine");

  servePlugin("K4/R1/a.vrx", "A");
  serveLinks({"K4/R1/a.vrx"});
  const test::ProcessResult next = test::RunProcess(CliCommand(update()), test::ProcessOptions{});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.out, "K4/R1/a.vrx\n");
  EXPECT_EQ(test::Entries(plugins), (std::set<std::string>{"K3", "K4", "Mine", "links.lst"}));
  EXPECT_EQ(test::ReadFile(plugins / "K3/R1/mine.vrx"), "mine");
  EXPECT_TRUE(fs::is_directory(plugins / "Mine/R1"));
  EXPECT_EQ(test::ReadFile(plugins / "K4/R1/a.vrx"), "A");
}
#endif

}  // namespace
}  // namespace vostrel
#endif
