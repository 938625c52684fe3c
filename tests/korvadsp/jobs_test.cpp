// convert -j: the same data set converted by one thread and by four gives the
// same files, the same words on both streams, the same progress line and
// the same exit status, a damaged file, a name made twice, a picture kept
// from before and a Ctrl-C among the good ones.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/korvadsp/tool_test_support.h"

namespace {

using namespace tool_test;

// Two data sets. A holds 24 sprites in DSP/, one cell each but SPR3, SPR7,
// SPR11 ... (2 x 1 cells); SPR9's line gives it no width, and SPR15 has no
// line. B holds one sprite named as one of A's.
class TwoDataSets {
 public:
  TwoDataSets() {
    std::string palette;
    for (int i = 0; i < 64; ++i) palette.push_back(static_cast<char>(i * 4 + 1));
    WriteFile(a_ / "Object/CHAR.PAL", palette);
    WriteFile(b_ / "Object/CHAR.PAL", palette);
    std::string list;
    for (int i = 0; i < 24; ++i) {
      const std::string name = "SPR" + std::to_string(i);
      const int columns = i % 4 == 3 ? 2 : 1;
      if (i == 9) {
        list += name + ",0,1\r\n";
      } else if (i != 15) {
        list += name + "," + std::to_string(columns) + ",1\r\n";
      }
      std::string cells;
      for (int at = 0; at < 128 * columns; ++at) cells.push_back(static_cast<char>(i * 7 + at));
      WriteFile(a_ / ("DSP/" + name + ".DSP"), cells);
    }
    WriteFile(a_ / "DSP.LST", list);
    WriteFile(b_ / "DSP.LST", "SPR5,1,1\r\n");
    WriteFile(b_ / "DSP/SPR5.DSP", std::string(128, '\x5A'));
  }

  // A whole, then B's SPR5 and A's SPR5 given by name: both into DIR/SPR5.
  std::vector<std::string> Sources() const {
    return {a_.path().string(), b_ / "DSP/SPR5.DSP", a_ / "DSP/SPR5.DSP"};
  }

 private:
  TempFolder a_;
  TempFolder b_;
};

struct RunSeen {
  Outcome outcome;
  std::map<std::string, std::string> files;  // below DIR, with their bytes
};

struct Case {
  std::string name;
  std::vector<std::string> options;
  bool terminal = false;      // the progress bar drawn, on a clock of 40 ms a look
  int interrupt_at_cell = 0;  // Ctrl-C at the Nth cell the plug-in reports; 0: none
  // What one job gives, worked out from the data sets.
  int status;
  std::string summary;  // the last line of standard output; empty under --json
};

// DIR emptied, with DSP/SPR2.1p.png there from before and a folder where
// DSP/SPR6.1p.png would go, then one run.
RunSeen ConvertInto(const TempFolder& out, const TwoDataSets& sets, const Case& test,
                    const std::string& jobs) {
  fs::remove_all(out.path());
  WriteFile(out / "DSP/SPR2.1p.png", "made before");
  WriteFile(out / "DSP/SPR6.1p.png/IN.TXT", "a folder");
  std::vector<std::string> arguments = {"convert"};
  for (const std::string& source : sets.Sources()) arguments.push_back(source);
  arguments.insert(arguments.end(), {"-o", out.path().string(), "-j", jobs});
  arguments.insert(arguments.end(), test.options.begin(), test.options.end());
  korvadsp::RunHooks hooks;
  std::int64_t clock = 0;
  int cells_seen = 0;
  if (test.terminal) {
    hooks.terminal_columns = 60;
    hooks.now_ns = [&clock] { return clock += 40'000'000; };
  }
  if (test.interrupt_at_cell > 0) {
    hooks.on_cell = [&](int, int) {
      if (++cells_seen == test.interrupt_at_cell) std::raise(SIGINT);
    };
  }
  RunSeen run;
  run.outcome = RunInProcess(arguments, test.terminal, hooks);
  run.files = Snapshot(out.path());
  return run;
}

std::string LastLine(const std::string& text) {
  const std::size_t end = text.empty() || text.back() != '\n' ? text.size() : text.size() - 1;
  const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1));
}

TEST(ConvertJobs, FourJobsGiveWhatOneGives) {
  // Per bank, A: SPR15 skipped, SPR9 failed, 22 made; but in 1p SPR2 is
  // kept (skipped) and SPR6 cannot be written (failed). B's SPR5 is made into
  // DIR, and A's SPR5 by name refused there (failed). Ctrl-C: SPR0, SPR1,
  // SPR10 in both banks, then SPR11 1p (cells 7 and 8) are made; SPR11 2p
  // is stopped at its first cell.
  // clang-format off
  const std::vector<Case> cases = {
      {"png, one bank", {}, false, 0, 1, "21 converted, 2 skipped, 3 failed"},
      {"png, both banks, gallery", {"--bank", "both", "--gallery"}, false, 0, 1,
       "44 converted, 2 skipped, 4 failed"},
      {"bmp, 2p", {"--format", "bmp", "--bank", "2p"}, false, 0, 1,
       "23 converted, 1 skipped, 2 failed"},
      {"png, transparent, scaled", {"-t", "--scale", "3"}, false, 0, 1,
       "21 converted, 2 skipped, 3 failed"},
      {"--json, both banks", {"--json", "--bank", "both"}, false, 0, 1, ""},
      {"the progress bar", {"--bank", "both"}, true, 0, 1, "44 converted, 2 skipped, 4 failed"},
      {"Ctrl-C at the 9th cell", {"--bank", "both"}, false, 9, 130,
       "7 converted, 0 skipped, 1 failed (stopped by Ctrl-C)"},
  };
  // clang-format on

  const TwoDataSets sets;
  const TempFolder out;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RunSeen one = ConvertInto(out, sets, test, "1");
    const RunSeen four = ConvertInto(out, sets, test, "4");
    EXPECT_EQ(one.outcome.status, test.status) << Describe(one.outcome);
    if (!test.summary.empty()) {
      EXPECT_EQ(LastLine(one.outcome.out), test.summary);
    }
    if (test.interrupt_at_cell == 0) {
      EXPECT_TRUE(Contains(one.outcome.err, "SPR9.DSP")) << Describe(one.outcome);
    }
    EXPECT_EQ(one.files.at("DSP/SPR2.1p.png"), "made before");
    EXPECT_EQ(four.outcome.status, one.outcome.status);
    EXPECT_EQ(four.outcome.out, one.outcome.out);
    EXPECT_EQ(four.outcome.err, one.outcome.err);
    EXPECT_EQ(four.files, one.files);
    if (test.terminal) {
      EXPECT_TRUE(Contains(one.outcome.err, " cells")) << Describe(one.outcome);
    }
  }
}

}  // namespace
