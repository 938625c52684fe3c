// Fuzz target for korvadsp's path rules (tools/korvadsp/hosts/paths.h): the split
// of a local path, Join, the base name, the conversion of names between the
// names on disk (UTF-8) and the data set's code page, PluginPathOf and
// LiesInsideByName, in code page 932 and in the single-byte code page 1252.
//
// Input, in order:
//   options   one byte, the bits below
//   first     up to the first NUL: a local path (or a name)
//   second    up to the next NUL: another path, or a name to join
// With kFragments each byte of `first` and `second` (from 1) stands for one of
// kFragments' texts (characters that convert badly, separators, steps), so
// that whole UTF-8 characters come up as often as single bytes do.
//
// Each rule is checked against a model written here: the splits against a
// search for the last "/", the conversions against iconv's answers both ways
// (a name is taken only when it comes back exactly, and a name taken never
// holds a separator of the code page), the plug-in path against the file's
// own name converted and walked as the code page walks it, and
// LiesInsideByName against a resolution of "." and ".." in which the
// root's parent is the root.
#include <iconv.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/hosts/paths.h"

namespace {

constexpr std::uint8_t kShiftJis = 0x01;  // else code page 1252
constexpr std::uint8_t kFragments = 0x02;
constexpr std::uint8_t kSecondBelowFirst = 0x04;  // second = first + "/" + second
constexpr std::uint8_t kRelative = 0x08;          // first taken as it stands, else under "/"

const char* const kFragmentTexts[] = {
    "/",
    ".",
    "..",
    "a",
    "B",
    "\\",
    ":",
    "C:",
    "~",
    "\xC3\xA9",          // U+00E9, in 1252 only
    "\xE3\x82\xBD",      // U+30BD, 0x83 0x5C in 932: a trail byte 0x5C
    "\xE3\x80\x9C",      // U+301C, to 932 and back as U+FF5E
    "\xEF\xBD\x9E",      // U+FF5E
    "\xC2\xA5",          // U+00A5
    "\xE2\x80\xBE",      // U+203E
    "\xEF\xBD\xB1",      // U+FF71, half-width katakana: one byte in 932
    "\xE2\x82\xAC",      // U+20AC, 0x80 in 1252
    "\xE2\x88\x92",      // U+2212
    "\xE2\x80\x96",      // U+2016
    "\xE2\x88\xA5",      // U+2225
    "\xE2\x91\xA0",      // U+2460, an NEC row of 932
    "\xF0\x9F\x98\x80",  // U+1F600
    "\xC0\xAF",          // an overlong "/"
    "\xED\xA0\x80",      // a surrogate
    "\x81",
    "\x83\x5C",
    "\xFF",
    "\xE9",
    "\x80",
};
constexpr std::size_t kFragmentCount = sizeof kFragmentTexts / sizeof kFragmentTexts[0];

std::string Expand(const std::string& bytes, bool fragments) {
  if (!fragments) return bytes;
  std::string text;
  // The NUL ends a part: byte 1 stands for the first fragment.
  for (const char byte : bytes) {
    text += kFragmentTexts[(static_cast<unsigned char>(byte) - 1) % kFragmentCount];
  }
  return text;
}

// --- Models --------------------------------------------------------------------

std::size_t ModelLastSeparator(const std::string& path) { return path.rfind('/'); }

// iconv's strict answer, or false.
bool IconvConvert(const std::string& text, const char* from, const char* to, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  const iconv_t conversion = iconv_open(to, from);
  FUZZ_CHECK(conversion != reinterpret_cast<iconv_t>(-1));
  std::string input = text;
  char* in = &input[0];
  std::size_t in_left = input.size();
  std::string output(8 * input.size() + 16, '\0');
  char* at = &output[0];
  std::size_t out_left = output.size();
  bool whole = iconv(conversion, &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1) &&
               in_left == 0 &&
               iconv(conversion, nullptr, nullptr, &at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(conversion);
  if (!whole) return false;
  output.resize(output.size() - out_left);
  out = output;
  return true;
}

bool IsShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The names of a text in the code page, split at each "\" or "/" that is a
// character by itself.
std::vector<std::string> ModelCodePageNames(const std::string& text, bool shift_jis) {
  std::vector<std::string> names(1);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (shift_jis && IsShiftJisLeadByte(byte) && at + 1 < text.size()) {
      names.back() += text.substr(at, 2);
      ++at;
    } else if (byte == '\\' || byte == '/') {
      names.emplace_back();
    } else {
      names.back().push_back(static_cast<char>(byte));
    }
  }
  return names;
}

struct ModelName {
  bool converts;  // to the code page and back, exactly
  bool plain;     // and one name there
  std::string ansi;
  bool raw = false;  // not UTF-8, taken as bytes of the code page
};

ModelName ModelNameInCodePage(const std::string& name, const char* code_page, bool shift_jis) {
  ModelName model{false, false, {}};
  std::string back;
  std::string ignored;
  if (!IconvConvert(name, "UTF-8", "UTF-32LE", ignored) &&
      IconvConvert(name, code_page, "UTF-32LE", ignored)) {
    // Not UTF-8 but valid in the code page: a raw name, taken as its bytes.
    model.converts = true;
    model.ansi = name;
    model.raw = true;
  } else {
    model.converts = IconvConvert(name, "UTF-8", code_page, model.ansi) &&
                     IconvConvert(model.ansi, code_page, "UTF-8", back) && back == name;
  }
  const std::vector<std::string> parts = ModelCodePageNames(model.ansi, shift_jis);
  model.plain = model.converts && parts.size() == 1 && !model.ansi.empty() && model.ansi != "." &&
                model.ansi != "..";
  return model;
}

std::vector<std::string> SplitAtSlashes(const std::string& path) {
  std::vector<std::string> names(1);
  for (const char ch : path) {
    if (ch == '/') {
      names.emplace_back();
    } else {
      names.back().push_back(ch);
    }
  }
  return names;
}

std::string ModelAbsolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  FUZZ_CHECK(getcwd(here, sizeof here) != nullptr);
  return path.empty() ? std::string(here) : std::string(here) + "/" + path;
}

// The names below "/" that a POSIX path stands for, "." and ".." resolved;
// ".." at the root is the root.
std::vector<std::string> ModelResolve(const std::string& absolute) {
  std::vector<std::string> names;
  for (const std::string& name : SplitAtSlashes(absolute)) {
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      names.push_back(name);
    } else if (!names.empty()) {
      names.pop_back();
    }
  }
  return names;
}

// --- Checks --------------------------------------------------------------------

void CheckSplit(const std::string& path) {
  using namespace korvadsp;
  const std::size_t at = ModelLastSeparator(path);
  const std::string folder = FolderOf(path);
  const std::string file_name = FileNameOf(path);
  if (at == std::string::npos) {
    FUZZ_CHECK(folder == ".");
    FUZZ_CHECK(file_name == path);
  } else {
    FUZZ_CHECK(folder == (at == 0 ? std::string("/") : path.substr(0, at)));
    FUZZ_CHECK(file_name == path.substr(at + 1));
    // Split at a lone separator, Join puts it back, unless the folder itself
    // ends with one (then the separators before the name run together).
    if (at == 0 || path[at - 1] != '/') FUZZ_CHECK(Join(folder, file_name) == path);
  }
  FUZZ_CHECK(file_name.find('/') == std::string::npos);

  const std::size_t dot = file_name.rfind('.');
  const std::string base = BaseNameOf(file_name);
  FUZZ_CHECK(base == (dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot)));

  std::string upper = file_name;
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  FUZZ_CHECK(Upper(file_name) == upper);
  const bool dsp = file_name.size() > 4 && upper.compare(upper.size() - 4, 4, ".DSP") == 0;
  FUZZ_CHECK(HasDspExtension(file_name) == dsp);
}

void CheckJoin(const std::string& folder, const std::string& name) {
  using namespace korvadsp;
  const std::string joined = Join(folder, name);
  if (folder.empty()) {
    FUZZ_CHECK(joined == name);
    return;
  }
  const bool ends_with_separator = folder.back() == '/';
  FUZZ_CHECK(joined == folder + (ends_with_separator ? "" : "/") + name);
  if (name.find('/') == std::string::npos) {
    FUZZ_CHECK(FileNameOf(joined) == name);
    if (!ends_with_separator || folder == "/") FUZZ_CHECK(FolderOf(joined) == folder);
  }
}

void CheckName(const std::string& name, const char* code_page, bool shift_jis) {
  std::string ansi = "untouched";
  std::string why;
  const bool taken = korvadsp::NameInCodePage(name, ansi, why);
  const ModelName model = ModelNameInCodePage(name, code_page, shift_jis);
  FUZZ_CHECK(taken == model.plain);
  if (taken) {
    FUZZ_CHECK(ansi == model.ansi);
    // Back to the name on disk, byte for byte (a raw name is its bytes).
    std::string back;
    FUZZ_CHECK(ansi == name || (IconvConvert(ansi, code_page, "UTF-8", back) && back == name));
  } else {
    FUZZ_CHECK(!why.empty());
    if (!model.converts) FUZZ_CHECK(why == korvadsp::NotRepresentableInCodePage());
  }
}

// The plug-in gets the file's own name in the code page, after a name of
// the host's own for its folder: whatever the folders are called, only the
// file's name has to convert, and the same file has the same path again.
void CheckPluginPath(const std::string& local_path, const char* code_page, bool shift_jis) {
  std::string plugin_path;
  std::string why;
  const bool made = korvadsp::PluginPathOf(local_path, plugin_path, why);
  const ModelName file_name =
      ModelNameInCodePage(SplitAtSlashes(ModelAbsolute(local_path)).back(), code_page, shift_jis);
  FUZZ_CHECK(made == file_name.plain);
  if (!made) {
    FUZZ_CHECK(!why.empty());
    return;
  }
  // Walked as the plug-in walks it, the path falls into the same names.
  const std::vector<std::string> names = ModelCodePageNames(plugin_path, shift_jis);
  FUZZ_CHECK(names.size() == 3 && names[0].empty() && names[1].size() >= 2 && names[1][0] == ':' &&
             names[2] == file_name.ansi);
  std::string again;
  FUZZ_CHECK(korvadsp::PluginPathOf(local_path, again, why) && again == plugin_path);
}

// Strictly below the folder, by name: never "inside" for a path whose ".."
// steps lead out of the folder, or back to the folder itself.
void CheckInside(const std::string& path, const std::string& folder) {
  const std::vector<std::string> outer = ModelResolve(ModelAbsolute(folder));
  const std::vector<std::string> inner = ModelResolve(ModelAbsolute(path));
  bool inside = inner.size() > outer.size();
  for (std::size_t i = 0; inside && i < outer.size(); ++i) inside = inner[i] == outer[i];
  FUZZ_CHECK(korvadsp::LiesInsideByName(path, folder) == inside);
}

const bool kLocaleSet = [] {
  // Names on disk in UTF-8, whatever the environment says.
  setenv("LC_ALL", "C.UTF-8", 1);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static_cast<void>(kLocaleSet);
  korva_fuzz::FuzzInput input(data, size);
  const std::uint8_t options = input.TakeByte();
  const bool fragments = (options & kFragments) != 0;
  const bool shift_jis = (options & kShiftJis) != 0;
  std::string first = Expand(input.TakeUntil('\0'), fragments);
  std::string second = Expand(input.TakeUntil('\0'), fragments);
  if ((options & kRelative) == 0) first = "/" + first;
  if ((options & kSecondBelowFirst) != 0) second = first + "/" + second;

  // Switched only when it changes: telling a code page single-byte asks iconv
  // about every byte.
  static int selected = 0;
  const int code_page = shift_jis ? 932 : 1252;
  if (selected != code_page) {
    std::string error;
    FUZZ_CHECK(korvadsp::SelectCodePage(code_page, error));
    selected = code_page;
  }
  FUZZ_CHECK(korvadsp::CodePageNumber() == code_page);
  const char* const iconv_name = shift_jis ? "CP932" : "CP1252";

  CheckSplit(first);
  CheckSplit(second);
  CheckJoin(korvadsp::FolderOf(first), second);
  CheckJoin(first, korvadsp::FileNameOf(second));

  CheckName(korvadsp::FileNameOf(first), iconv_name, shift_jis);
  CheckName(korvadsp::FileNameOf(second), iconv_name, shift_jis);
  CheckPluginPath(first, iconv_name, shift_jis);
  CheckPluginPath(second, iconv_name, shift_jis);

  CheckInside(second, first);
  CheckInside(first, second);
  return 0;
}
