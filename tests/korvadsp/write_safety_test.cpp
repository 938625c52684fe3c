// pack and palette import with company: runs at the same time, a file
// changed under a run, links out of the data root, a kill between two
// renames, modes, signals and FIFOs. The program runs as a child where the
// operating system must see a process of its own (locks, kills), in this
// process otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/korvadsp/tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace tool_test;

// A run that waits for ever is ended by the alarm, which carries over into
// the program, and shows as a failure.
constexpr unsigned kHangGuardSeconds = 120;

// A child running `program`, its output caught in files.
class Child {
 public:
  // `address_space_bytes`: ulimit -v for the child; 0 for none.
  Child(const std::string& program, const std::vector<std::string>& arguments,
        rlim_t address_space_bytes = 0) {
    out_path_ = streams_ / "out";
    err_path_ = streams_ / "err";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      dup2(open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      alarm(kHangGuardSeconds);
      if (address_space_bytes != 0) {
        const rlimit limit{address_space_bytes, address_space_bytes};
        setrlimit(RLIMIT_AS, &limit);
      }
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  std::string ErrSoFar() const { return ReadFile(err_path_); }
  Outcome Wait() {
    int wait_status = 0;
    waitpid(pid_, &wait_status, 0);
    Outcome run;
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
    run.out = ReadFile(out_path_);
    run.err = ReadFile(err_path_);
    return run;
  }

 private:
  TempFolder streams_;
  std::string out_path_;
  std::string err_path_;
  pid_t pid_ = -1;
};

Outcome RunChild(const std::string& program, const std::vector<std::string>& arguments) {
  return Child(program, arguments).Wait();
}

// A copy of the sample and convert's PNGs of it in both banks.
class WriteSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(KORVA_SAMPLE_DIR, root_, fs::copy_options::recursive);
    const Outcome converted =
        RunInProcess({"convert", root_.string(), "-o", pictures_.string(), "--bank", "both", "-q"});
    ASSERT_EQ(converted.status, 0) << Describe(converted);
  }
  std::string Root() const { return root_.string(); }
  std::string Picture(const std::string& name) const { return (pictures_ / "DSP" / name).string(); }
  // ROBOT 3 x 5 cells made 3 x 6 (any 48 x 96 picture in the bank's
  // colours) and GRID 4 x 2 made 4 x 1, with ImageMagick from convert's
  // PNGs, beside the data set: one grows, one shrinks.
  std::string TallerRobot() const { return Reshaped("ROBOT", "-background black -extent 48x96"); }
  std::string ShorterGrid() const { return Reshaped("GRID", "-crop 64x16+0+0 +repage"); }
  std::string Reshaped(const std::string& name, const std::string& how) const {
    const std::string png = scratch_ / (name + ".1p.png");
    const std::string command =
        std::string(KORVA_IMAGEMAGICK) + " " + Picture(name + ".1p.png") + " " + how + " " + png;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return png;
  }

  TempFolder scratch_;
  const fs::path root_ = scratch_.path() / "data";
  const fs::path pictures_ = scratch_.path() / "pictures";
};

// Twenty runs at once, each packing a new sprite: every one waits its turn,
// and every sprite is both listed and on disk.
TEST_F(WriteSafety, TwentyConcurrentPacksAllLand) {
  constexpr int kRuns = 20;
  std::vector<std::unique_ptr<Child>> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(std::make_unique<Child>(
        KORVADSP_EXE,
        std::vector<std::string>{"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder",
                                 "DSP", "--name", "NEW" + std::to_string(i), "-q"}));
  }
  for (int i = 0; i < kRuns; ++i) {
    const Outcome run = runs[i]->Wait();
    EXPECT_EQ(run.status, 0) << "run " << i << ": " << Describe(run);
  }
  const std::string list = ReadFile(root_ / "DSP.LST");
  for (int i = 0; i < kRuns; ++i) {
    const std::string name = "NEW" + std::to_string(i);
    EXPECT_TRUE(Contains(list, "\r\n" + name + ",1,1\r\n")) << name << " not in\n" << list;
    EXPECT_EQ(ReadFile(root_ / "DSP" / (name + ".DSP")), ReadFile(root_ / "DSP" / "ARROW.DSP"))
        << name;
  }
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4 + kRuns);
}

// Both banks imported at the same time, ten times over: both are kept.
TEST_F(WriteSafety, BothBanksImportedAtOnceAreBothKept) {
  const std::string gpl_1p = scratch_ / "1p.gpl";
  const std::string gpl_2p = scratch_ / "2p.gpl";
  std::string one = "GIMP Palette\nName: one\n", two = one;
  for (int i = 0; i < 16; ++i) {
    one += "8 16 " + std::to_string(8 * i) + "\tc\n";
    two += "24 " + std::to_string(8 * i) + " 40\tc\n";
  }
  WriteFile(gpl_1p, one);
  WriteFile(gpl_2p, two);
  // 1P entry 1, red 8, green 16, blue 8: 0x1000 | 0x0040 | 0x0002; 2P entry 1, red 24,
  // green 8, blue 40: 0x0800 | 0x00C0 | 0x000A.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(root_ / "Object" / "CHAR.PAL");
    Child first(KORVADSP_EXE,
                {"palette", "import", gpl_1p, "--into", Root(), "--bank", "1p", "-q"});
    Child second(KORVADSP_EXE,
                 {"palette", "import", gpl_2p, "--into", Root(), "--bank", "2p", "-q"});
    const Outcome a = first.Wait();
    const Outcome b = second.Wait();
    ASSERT_EQ(a.status, 0) << Describe(a);
    ASSERT_EQ(b.status, 0) << Describe(b);
    const std::string palette = ReadFile(root_ / "Object" / "CHAR.PAL");
    ASSERT_EQ(palette.size(), 64u);
    EXPECT_EQ(palette.substr(2, 2), std::string("\x10\x42", 2));
    EXPECT_EQ(palette.substr(34, 2), std::string("\x08\xCA", 2));
  }
}

// A run finds the data set locked: it waits with a line that says so, or
// with --no-wait fails at once and changes nothing.
TEST_F(WriteSafety, ALockedDataSetIsWaitedForOrRefused) {
  // The lock is the data root's own: flock on the folder. O_CLOEXEC: a
  // child holding a copy would hold the lock on.
  const int held = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const auto before = Snapshot(root_);
  const std::vector<std::string> pack = {
      "pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "DSP", "--name", "NEW"};
  std::vector<std::string> no_wait = pack;
  no_wait.push_back("--no-wait");
  const Outcome refused = RunChild(KORVADSP_EXE, no_wait);
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err,
                       "another korvadsp run is changing this data set; nothing "
                       "written (--no-wait)"))
      << Describe(refused);
  EXPECT_EQ(Snapshot(root_), before);

  Child waiting(KORVADSP_EXE, pack);
  while (!Contains(waiting.ErrSoFar(), "waiting for it")) usleep(10000);
  EXPECT_EQ(Snapshot(root_), before);
  close(held);
  const Outcome packed = waiting.Wait();
  EXPECT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_TRUE(fs::exists(root_ / "DSP" / "NEW.DSP"));
}

// A file changed by another program between the run's read and its renames:
// nothing is renamed, and the run names the file.
TEST_F(WriteSafety, AFileChangedUnderTheRunStopsIt) {
  korvadsp::RunHooks hooks;
  hooks.on_file_written = [&](const std::string&, const std::string&) {
    WriteFile(root_ / "DSP.LST", "ARROW,1,1\r\nOTHER,2,2\r\n");
    return true;
  };
  const Outcome run = RunInProcess(
      {"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "DSP", "--name", "NEW"},
      false, hooks);
  EXPECT_EQ(run.status, 1) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "DSP.LST (" + (root_ / "DSP.LST").string() +
                                    ") was changed by another program while this run worked; "
                                    "nothing was changed"))
      << Describe(run);
  EXPECT_FALSE(fs::exists(root_ / "DSP" / "NEW.DSP"));
  EXPECT_EQ(ReadFile(root_ / "DSP.LST"), "ARROW,1,1\r\nOTHER,2,2\r\n");
}

// Links out of the data root (or out of -o): refused with where they lead,
// nothing made there. A data root given as a link is followed.
TEST_F(WriteSafety, NothingIsWrittenThroughALinkOutOfTheRoot) {
  const fs::path outside = scratch_.path() / "outside";
  fs::create_directories(outside);
  struct Case {
    std::string what;
    std::string link;  // below the data root, to `outside`
    std::vector<std::string> arguments;
  };
  const std::string gpl = scratch_ / "one.gpl";
  std::string text = "GIMP Palette\nName: one\n";
  for (int i = 0; i < 16; ++i) text += "0 0 " + std::to_string(8 * i) + "\tc\n";
  WriteFile(gpl, text);
  const std::vector<Case> cases = {
      {"pack into a linked folder",
       "HERO",
       {"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "HERO", "--name", "HERO"}},
      {"palette import into a linked Object",
       "Object",
       {"palette", "import", gpl, "--into", Root(), "--bank", "1p"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    fs::rename(root_ / "Object", scratch_.path() / "Object.kept");
    if (test.link != "Object")
      fs::copy(scratch_.path() / "Object.kept", root_ / "Object", fs::copy_options::recursive);
    fs::create_directory_symlink(outside, root_ / test.link);
    const auto before = Snapshot(root_);
    const Outcome run = RunInProcess(test.arguments);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "its folder " + test.link + " is a symbolic link to " +
                                      fs::canonical(outside).string() +
                                      "; nothing is written through a link"))
        << Describe(run);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(Snapshot(root_), before);
    fs::remove(root_ / test.link);
    fs::remove_all(root_ / "Object");
    fs::rename(scratch_.path() / "Object.kept", root_ / "Object");
  }

  // convert -o out with out/DSP a link elsewhere.
  const fs::path out = scratch_.path() / "out";
  fs::create_directories(out);
  fs::create_directory_symlink(outside, out / "DSP");
  const Outcome converted = RunInProcess({"convert", Root(), "-o", out.string(), "-q"});
  EXPECT_EQ(converted.status, 1) << Describe(converted);
  EXPECT_TRUE(Contains(converted.err, "its picture's folder leads to " +
                                          fs::canonical(outside).string() + ", outside " +
                                          out.string()))
      << Describe(converted);
  EXPECT_TRUE(fs::is_empty(outside));

  // The data root itself a link: followed where it leads.
  const fs::path linked_root = scratch_.path() / "linked";
  fs::create_directory_symlink(root_, linked_root);
  const Outcome packed = RunInProcess({"pack", Picture("ARROW.1p.png"), "--into",
                                       linked_root.string(), "--folder", "DSP", "--name", "NEW"});
  EXPECT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_TRUE(fs::exists(root_ / "DSP" / "NEW.DSP"));
}

// The DSP file that ROBOT.2p.png packs into ROBOT's place, one cell row
// taller, and GRID one cell row shorter: killed at each rename in turn, the
// data set holds each DSP file old or new and no line of DSP.LST gives a
// file more cells than it holds. The next run removes what the killed one
// left and says so.
TEST_F(WriteSafety, AKillBetweenRenamesLeavesAReadableDataSet) {
  const std::string robot = TallerRobot();
  const std::string grid = ShorterGrid();
  const std::string old_robot = ReadFile(root_ / "DSP" / "ROBOT.DSP");
  const std::string old_grid = ReadFile(root_ / "DSP" / "GRID.DSP");
  const std::vector<std::string> pack = {KORVADSP_EXE, "pack",           robot,    grid, "--into",
                                         Root(),       "--resize-entry", "--force"};
  // The renames: ROBOT (it grows), DSP.LST, GRID (it shrinks).
  for (int kill_at = 1; kill_at <= 3; ++kill_at) {
    SCOPED_TRACE("killed at rename " + std::to_string(kill_at));
    fs::remove_all(root_);
    fs::copy(KORVA_SAMPLE_DIR, root_, fs::copy_options::recursive);
    std::vector<std::string> arguments = {
        "-f", "-qq",
        "-o", "/dev/null",
        "-e", "trace=rename,renameat,renameat2",
        "-e", "inject=rename,renameat,renameat2:signal=SIGKILL:when=" + std::to_string(kill_at)};
    arguments.insert(arguments.end(), pack.begin(), pack.end());
    const Outcome killed = RunChild(KORVA_STRACE, arguments);
    const std::string robot_now = ReadFile(root_ / "DSP" / "ROBOT.DSP");
    const std::string grid_now = ReadFile(root_ / "DSP" / "GRID.DSP");
    const std::string list = ReadFile(root_ / "DSP.LST");
    EXPECT_TRUE(robot_now == old_robot || robot_now.size() == 128 * 18) << robot_now.size();
    EXPECT_TRUE(grid_now == old_grid || grid_now.size() == 128 * 4) << grid_now.size();
    const std::size_t robot_cells = Contains(list, "ROBOT,3,6") ? 18 : 15;
    const std::size_t grid_cells = Contains(list, "GRID,4,1") ? 4 : 8;
    EXPECT_GE(robot_now.size(), 128 * robot_cells) << list;
    EXPECT_GE(grid_now.size(), 128 * grid_cells) << list;
    EXPECT_NE(killed.status, 0) << Describe(killed);

    const Outcome again = RunChild(KORVADSP_EXE, {pack.begin() + 1, pack.end()});
    EXPECT_EQ(again.status, 0) << Describe(again);
    EXPECT_TRUE(Contains(again.out, ".partial, left by a run that was stopped before it finished"))
        << Describe(again);
    for (const auto& entry : fs::recursive_directory_iterator(root_))
      EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    EXPECT_EQ(ReadFile(root_ / "DSP" / "ROBOT.DSP").size(), 128u * 18);
    EXPECT_TRUE(Contains(ReadFile(root_ / "DSP.LST"), "ROBOT,3,6\r\n"));
  }
}

// What the next run removes: only temporary files of the data set's own
// files, by the name the tool gives them, and older than the run.
TEST_F(WriteSafety, OnlyTheToolsOwnLeftTemporaryFilesAreRemoved) {
  const std::vector<std::string> kept = {"DSP/notes.partial", "DSP/ROBOT.1p.png.12-0-34.partial",
                                         "DSP/GRID.DSP.x-0-34.partial", "Object/CHAR.PAL.partial"};
  const std::vector<std::string> removed = {"DSP/GRID.DSP.12-0-34.partial", "DSP.LST.9-1-2.partial",
                                            "Object/CHAR.PAL.77-3-4.partial"};
  for (const auto* names : {&kept, &removed}) {
    for (const std::string& name : *names) {
      WriteFile(root_ / name, "left");
      fs::last_write_time(root_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
  }
  const Outcome run = RunInProcess({"pack", Picture("ARROW.1p.png"), "--into", Root()});
  ASSERT_EQ(run.status, 0) << Describe(run);
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(root_ / name)) << name;
  for (const std::string& name : removed) {
    EXPECT_FALSE(fs::exists(root_ / name)) << name;
    EXPECT_TRUE(Contains(run.out,
                         "removed " + name + ", left by a run that was stopped before it finished"))
        << Describe(run);
  }
}

// A replaced file keeps its mode; a read-only one is replaced only with --force.
TEST_F(WriteSafety, ReplacedFilesKeepTheirMode) {
  const std::string robot = TallerRobot();
  fs::permissions(root_ / "DSP" / "ROBOT.DSP", static_cast<fs::perms>(0640));
  fs::permissions(root_ / "DSP.LST", static_cast<fs::perms>(0444));
  const auto before = Snapshot(root_);
  const Outcome refused = RunInProcess({"pack", robot, "--into", Root(), "--resize-entry"});
  EXPECT_EQ(refused.status, 1) << Describe(refused);
  EXPECT_TRUE(Contains(refused.err, "DSP.LST is read-only; --force changes it all the same"))
      << Describe(refused);
  EXPECT_EQ(Snapshot(root_), before);
  const Outcome packed =
      RunInProcess({"pack", robot, "--into", Root(), "--resize-entry", "--force"});
  ASSERT_EQ(packed.status, 0) << Describe(packed);
  EXPECT_EQ(fs::status(root_ / "DSP" / "ROBOT.DSP").permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(fs::status(root_ / "DSP.LST").permissions(), static_cast<fs::perms>(0444));
  EXPECT_TRUE(Contains(ReadFile(root_ / "DSP.LST"), "ROBOT,3,6\r\n"));
}

// SIGTERM and SIGHUP while the files are written: 128 and the signal, its
// name, and nothing changed, in pack and in palette import.
TEST_F(WriteSafety, SignalsGiveTheirOwnStatusAndName) {
  const std::string gpl = scratch_ / "one.gpl";
  std::string text = "GIMP Palette\nName: one\n";
  for (int i = 0; i < 16; ++i) text += "0 0 " + std::to_string(8 * i) + "\tc\n";
  WriteFile(gpl, text);
  struct Case {
    int signal_number;
    const char* name;
    int status;
  };
  for (const Case& test : {Case{SIGTERM, "SIGTERM", 143}, Case{SIGHUP, "SIGHUP", 129}}) {
    for (const bool palette : {false, true}) {
      SCOPED_TRACE(std::string(test.name) + (palette ? " in palette import" : " in pack"));
      const auto before = Snapshot(root_);
      korvadsp::RunHooks hooks;
      hooks.on_file_written = [&](const std::string&, const std::string&) {
        std::raise(test.signal_number);
        return true;
      };
      const Outcome run =
          palette ? RunInProcess({"palette", "import", gpl, "--into", Root(), "--bank", "1p"},
                                 false, hooks)
                  : RunInProcess({"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder",
                                  "DSP", "--name", "NEW"},
                                 false, hooks);
      EXPECT_EQ(run.status, test.status) << Describe(run);
      EXPECT_TRUE(Contains(
          run.err, std::string("korvadsp: stopped by ") + test.name + "; nothing was changed"))
          << Describe(run);
      EXPECT_EQ(Snapshot(root_), before);
    }
  }
}

// A FIFO given as the PNG, or as the palette file, is refused at once.
TEST_F(WriteSafety, AFifoIsNotARegularFile) {
  const std::string fifo = scratch_ / "X.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string gpl = scratch_ / "X.gpl";
  ASSERT_EQ(mkfifo(gpl.c_str(), 0600), 0);
  const Outcome text = RunInProcess({"palette", "import", gpl, "--into", Root(), "--bank", "1p"});
  EXPECT_EQ(text.status, 1) << Describe(text);
  EXPECT_TRUE(Contains(text.err, "X.gpl: not a regular file")) << Describe(text);
  const Outcome packed = RunInProcess({"pack", fifo, "--into", Root(), "--folder", "DSP"});
  EXPECT_EQ(packed.status, 1) << Describe(packed);
  EXPECT_TRUE(Contains(packed.err, "X.png: not a regular file")) << Describe(packed);
  const Outcome imported =
      RunInProcess({"palette", "import", fifo, "--into", Root(), "--bank", "1p"});
  EXPECT_EQ(imported.status, 1) << Describe(imported);
  EXPECT_TRUE(Contains(imported.err, "X.png: not a regular file")) << Describe(imported);
}

// A FIFO in the output folder named as a picture is left out of the gallery
// at once: the gallery reads the sizes of regular files only, and never
// waits for a writer.
TEST_F(WriteSafety, AFifoNamedAsAPictureIsLeftOutOfTheGallery) {
  const fs::path out = scratch_.path() / "gallery";
  fs::create_directory(out);
  ASSERT_EQ(mkfifo((out / "STUCK.1p.png").c_str(), 0600), 0);
  const Outcome run = RunInProcess(
      {"convert", (root_ / "DSP" / "ROBOT.DSP").string(), "-o", out.string(), "--gallery", "-q"});
  EXPECT_EQ(run.status, 0) << Describe(run);
  const std::string page = ReadFile(out / "index.html");
  EXPECT_TRUE(Contains(page, "ROBOT.1p.png")) << page;
  EXPECT_FALSE(Contains(page, "STUCK")) << page;
}

// --- One look at the data set, checked when it is used -----------------------------------

// LeakSanitizer cannot run under ptrace: a traced run of the sanitizers'
// build would fail for that alone.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// A run under strace that stops in its first call of one of `calls`
// ("mkdir,mkdirat") for five seconds; `while_stopped` runs as soon as
// strace shows that call.
Outcome RunStoppedIn(const std::string& calls, const std::vector<std::string>& arguments,
                     const std::function<void()>& while_stopped, const fs::path& trace) {
  const std::string first_call = calls.substr(0, calls.find(','));
  std::vector<std::string> traced = {
      "-E",        kNoLeakCheck,     "-o", trace.string(),
      "-e",        "trace=" + calls, "-e", "inject=" + calls + ":delay_enter=5000000:when=1",
      KORVADSP_EXE};
  traced.insert(traced.end(), arguments.begin(), arguments.end());
  Child run(KORVA_STRACE, traced);
  // A run that never makes the call fails the test, never hangs it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Contains(ReadFile(trace), first_call)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no " << calls << " call in 60 s";
      break;
    }
    usleep(10000);
  }
  while_stopped();
  return run.Wait();
}

// A folder that becomes a link while pack works is never written through:
// planted before the new folder is made, or swapped in for a folder that
// pack has opened, while the new file is synced. Nothing lands outside.
TEST_F(WriteSafety, AFolderSwappedForALinkIsNeverWrittenThrough) {
  const fs::path outside = scratch_.path() / "outside";
  fs::create_directories(outside);
  const auto before = Snapshot(root_);
  const Outcome planted = RunStoppedIn(
      "mkdir,mkdirat",
      {"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "NEWDIR", "--name", "NEWT"},
      [&] { fs::create_directory_symlink("../outside", root_ / "NEWDIR"); },
      scratch_.path() / "planted.trace");
  EXPECT_EQ(planted.status, 1) << Describe(planted);
  EXPECT_TRUE(Contains(planted.err,
                       "NEWDIR/NEWT.DSP: its folder NEWDIR: a symbolic link, not a folder of its "
                       "own: nothing is written through a link"))
      << Describe(planted);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(Snapshot(root_), before);
  fs::remove(root_ / "NEWDIR");

  // The first fsync is that of NEWT.DSP's temporary file in DSP.
  const Outcome swapped = RunStoppedIn(
      "fsync",
      {"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "DSP", "--name", "NEWT"},
      [&] {
        fs::rename(root_ / "DSP", scratch_.path() / "DSP.moved");
        fs::create_directory_symlink("../outside", root_ / "DSP");
      },
      scratch_.path() / "swapped.trace");
  EXPECT_EQ(swapped.status, 1) << Describe(swapped);
  EXPECT_TRUE(Contains(swapped.err, "DSP (" + Root() +
                                        "/DSP) was moved or replaced by another program while "
                                        "this run worked; nothing was changed"))
      << Describe(swapped);
  EXPECT_TRUE(fs::is_empty(outside));
  fs::remove(root_ / "DSP");
  fs::rename(scratch_.path() / "DSP.moved", root_ / "DSP");
  EXPECT_EQ(Snapshot(root_), before);
}

// A FIFO or a device where the data set has a file is refused at once, in
// words that name the file, and nothing changes: it is never waited for,
// read without end, written over or taken for a missing file.
TEST_F(WriteSafety, AFifoOrADeviceInTheDataSetIsRefusedAtOnce) {
  const std::string gpl = scratch_ / "one.gpl";
  std::string text = "GIMP Palette\nName: one\n";
  for (int i = 0; i < 16; ++i) text += "0 0 " + std::to_string(8 * i) + "\tc\n";
  WriteFile(gpl, text);
  const std::vector<std::string> pack = {"pack", Picture("ARROW.1p.png"), "--into", Root(),
                                         "--force"};
  const std::vector<std::string> import = {"palette", "import", gpl, "--into",
                                           Root(),    "--bank", "2p"};
  struct Case {
    std::string file;  // below the data root
    bool device;       // a link to /dev/zero, else a FIFO
    std::vector<std::string> arguments;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"DSP.LST", false, pack, "DSP.LST: not a regular file (a FIFO, a device or a socket)"},
      {"DSP.LST", true, pack, "DSP.LST: not a regular file (a FIFO, a device or a socket)"},
      {"Object/CHAR.PAL", false, pack,
       "Object/CHAR.PAL: not a regular file (a FIFO, a device or a socket)"},
      {"Object/CHAR.PAL", true, import,
       "Object/CHAR.PAL: not a regular file (a FIFO, a device or a socket)"},
      {"DSP/ARROW.DSP", false, pack,
       "DSP/ARROW.DSP: not a regular file (a FIFO, a device or a socket)"},
      {"DSP/ARROW.DSP", true, pack,
       "DSP/ARROW.DSP: not a regular file (a FIFO, a device or a socket)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file + (test.device ? " a link to /dev/zero" : " a FIFO"));
    const std::string kept = ReadFile(root_ / test.file);
    fs::remove(root_ / test.file);
    if (test.device) {
      fs::create_symlink("/dev/zero", root_ / test.file);
    } else {
      ASSERT_EQ(mkfifo((root_ / test.file).c_str(), 0600), 0);
    }
    const auto before = Snapshot(root_);
    // In a child: a run that waited would be ended by the alarm.
    const Outcome run = RunChild(KORVADSP_EXE, test.arguments);
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err, Root() + "/" + test.words)) << Describe(run);
    EXPECT_EQ(Snapshot(root_), before);
    EXPECT_EQ(fs::symlink_status(root_ / test.file).type(),
              test.device ? fs::file_type::symlink : fs::file_type::fifo);
    fs::remove(root_ / test.file);
    WriteFile(root_ / test.file, kept);
  }
}

// Each new file is synced before it is renamed into place, and the folder
// after each turn of renames, so that a crash never finds an empty file
// under a name the run has given, nor a later rename on the disk without
// an earlier one.
TEST_F(WriteSafety, EveryFileIsSyncedBeforeItsRenameAndEveryFolderAfter) {
  const std::string robot = TallerRobot();
  const std::string grid = ShorterGrid();
  const fs::path trace = scratch_.path() / "sync.trace";
  const Outcome run =
      RunChild(KORVA_STRACE, {"-E", kNoLeakCheck, "-o", trace.string(), "-e",
                              "trace=openat,fsync,renameat,renameat2", KORVADSP_EXE, "pack", robot,
                              grid, "--into", Root(), "--resize-entry", "--force", "-q"});
  ASSERT_EQ(run.status, 0) << Describe(run);
  // The calls as they came: each temporary file's descriptor, then the
  // fsyncs and renames in order.
  std::map<std::string, std::string> descriptor_of;          // temporary name, its descriptor
  std::vector<std::string> synced;                           // descriptors, in order
  std::vector<std::pair<std::string, std::string>> renames;  // folder descriptor, target
  std::vector<std::size_t> synced_before_rename;             // synced.size() at each rename
  std::istringstream lines(ReadFile(trace));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t quote = line.find('"');
    const std::size_t end = quote == std::string::npos ? quote : line.find('"', quote + 1);
    const std::string name =
        end == std::string::npos ? "" : line.substr(quote + 1, end - quote - 1);
    const std::size_t equals = line.rfind("= ");
    const std::string result = equals == std::string::npos ? "" : line.substr(equals + 2);
    if (line.rfind("openat(", 0) == 0 && Contains(line, "O_EXCL")) {
      descriptor_of[name] = result;
    } else if (line.rfind("fsync(", 0) == 0) {
      synced.push_back(line.substr(6, line.find(')') - 6));
    } else if (line.rfind("renameat", 0) == 0) {
      const std::size_t second_quote = line.find('"', end + 1);
      const std::string target =
          line.substr(second_quote + 1, line.find('"', second_quote + 1) - second_quote - 1);
      const std::string folder =
          line.substr(line.find('(') + 1, line.find(',') - line.find('(') - 1);
      EXPECT_TRUE(descriptor_of.count(name) != 0) << line;
      EXPECT_NE(std::find(synced.begin(), synced.end(), descriptor_of[name]), synced.end())
          << "renamed before it was synced: " << line;
      renames.emplace_back(folder, target);
      synced_before_rename.push_back(synced.size());
    }
  }
  // ROBOT (it grows), then DSP.LST, then GRID (it shrinks): each in a turn
  // of its own, its folder synced before the next turn and after the last.
  ASSERT_EQ(renames.size(), 3u) << ReadFile(trace);
  EXPECT_EQ(renames[0].second, "ROBOT.DSP");
  EXPECT_EQ(renames[1].second, "DSP.LST");
  EXPECT_EQ(renames[2].second, "GRID.DSP");
  for (std::size_t i = 0; i < renames.size(); ++i) {
    const std::size_t from = synced_before_rename[i];
    const std::size_t to = i + 1 < renames.size() ? synced_before_rename[i + 1] : synced.size();
    EXPECT_NE(std::find(synced.begin() + from, synced.begin() + to, renames[i].first),
              synced.begin() + to)
        << "the folder of " << renames[i].second << " not synced after its rename";
  }
}

// Words that say what happened: a CHAR.PAL that is a folder is named so
// (not "changed by another program"), and a lock that cannot be had says
// the system's reason.
TEST_F(WriteSafety, FailuresSayWhichFileWhatAndWhy) {
  const std::string kept = ReadFile(root_ / "Object" / "CHAR.PAL");
  fs::remove(root_ / "Object" / "CHAR.PAL");
  fs::create_directory(root_ / "Object" / "CHAR.PAL");
  const Outcome folder = RunInProcess(
      {"pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "DSP", "--name", "NEW"});
  EXPECT_EQ(folder.status, 1) << Describe(folder);
  EXPECT_TRUE(Contains(folder.err, Root() + "/Object/CHAR.PAL: a folder, not a file"))
      << Describe(folder);
  fs::remove(root_ / "Object" / "CHAR.PAL");
  WriteFile(root_ / "Object" / "CHAR.PAL", kept);

  const auto before = Snapshot(root_);
  const Outcome unlocked = RunChild(
      KORVA_STRACE,
      {"-E", kNoLeakCheck, "-o", "/dev/null", "-e", "inject=flock:error=ENOLCK", KORVADSP_EXE,
       "pack", Picture("ARROW.1p.png"), "--into", Root(), "--folder", "DSP", "--name", "NEW"});
  EXPECT_EQ(unlocked.status, 1) << Describe(unlocked);
  EXPECT_TRUE(
      Contains(unlocked.err, Root() + ": cannot be locked: No locks available; nothing written"))
      << Describe(unlocked);
  EXPECT_EQ(Snapshot(root_), before);
}

// A run leaves nothing of its own in the data set, and one that changes
// nothing needs no right to write there.
TEST_F(WriteSafety, NothingIsLeftInTheDataSet) {
  const auto before = Snapshot(root_);
  const Outcome unchanged = RunInProcess({"pack", Picture("ARROW.1p.png"), "--into", Root()});
  ASSERT_EQ(unchanged.status, 0) << Describe(unchanged);
  EXPECT_EQ(Snapshot(root_), before);
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    names.push_back(fs::relative(entry.path(), root_).string());
  EXPECT_EQ(std::count(names.begin(), names.end(), ".korvadsp.lock"), 0);

  if (geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  fs::permissions(root_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const Outcome read_only = RunInProcess({"pack", Picture("ARROW.1p.png"), "--into", Root()});
  fs::permissions(root_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(read_only.status, 0) << Describe(read_only);
  EXPECT_EQ(Snapshot(root_), before);
}

// --- Bounded memory --------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A 4-bit indexed PNG of one colour, black, made a row at a time.
void WriteBlackPng(const std::string& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  png_init_io(writer, file);
  png_set_compression_level(writer, 1);
  png_set_IHDR(writer, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color black{0, 0, 0};
  png_set_PLTE(writer, info, &black, 1);
  png_write_info(writer, info);
  std::vector<png_byte> row(width / 2, 0);
  for (int y = 0; y < height; ++y) png_write_row(writer, row.data());
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  std::fclose(file);
}

// Four pictures of 16384 x 16384 pixels in one run, under a limit of 1 GiB
// of address space: one decoded picture is held at a time.
TEST_F(WriteSafety, FourLargestPicturesFitInOneRun) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer's shadow memory needs no limit";
  std::vector<std::string> arguments = {"pack"};
  for (int i = 0; i < 4; ++i) {
    const std::string png = scratch_ / ("BIG" + std::to_string(i) + ".png");
    WriteBlackPng(png, 16384, 16384);
    arguments.push_back(png);
  }
  arguments.insert(arguments.end(), {"--into", Root(), "--folder", "DSP", "-q"});
  const Outcome run = Child(KORVADSP_EXE, arguments, rlim_t{1} << 30).Wait();
  EXPECT_EQ(run.status, 0) << Describe(run);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(fs::file_size(root_ / "DSP" / ("BIG" + std::to_string(i) + ".DSP")),
              128u * 1024 * 1024);
  }
}

void AppendChunk(std::string& png, const std::string& type, const std::string& data,
                 std::uint32_t claimed_length) {
  for (const int shift : {24, 16, 8, 0}) png += static_cast<char>(claimed_length >> shift & 0xFF);
  const std::string typed = type + data;
  png += typed;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size());
  for (const int shift : {24, 16, 8, 0}) png += static_cast<char>(crc >> shift & 0xFF);
}

// A small PNG whose text chunk claims almost 2 GiB: refused as damaged by a
// run that may not have more than 256 MiB (no limit under the sanitizer,
// whose shadow memory needs none).
TEST_F(WriteSafety, AChunkClaimingMoreThanTheFileIsRefused) {
  const rlim_t limit = kUnderAddressSanitizer ? 0 : rlim_t{256} << 20;
  std::string png = "\x89PNG\r\n\x1A\n";
  const std::string header("\0\0\0\x10\0\0\0\x10\x04\x03\0\0\0", 13);  // 16 x 16, 4-bit indexed
  AppendChunk(png, "IHDR", header, 13);
  AppendChunk(png, "PLTE", std::string(3, '\0'), 3);
  AppendChunk(png, "tEXt", "Comment", 0x7FFFFFF0);
  const std::string path = scratch_ / "X.png";
  WriteFile(path, png);
  ASSERT_LT(png.size(), 120u);
  for (const bool palette : {false, true}) {
    SCOPED_TRACE(palette ? "palette import" : "pack");
    const std::vector<std::string> arguments =
        palette
            ? std::vector<std::string>{"palette", "import", path, "--into", Root(), "--bank", "1p"}
            : std::vector<std::string>{"pack", path, "--into", Root(), "--folder", "DSP"};
    const Outcome run = Child(KORVADSP_EXE, arguments, limit).Wait();
    EXPECT_EQ(run.status, 1) << Describe(run);
    EXPECT_TRUE(Contains(run.err,
                         "X.png: a damaged PNG (its tEXt chunk claims 2147483632 "
                         "bytes, the file holds "))
        << Describe(run);
  }
}

}  // namespace
