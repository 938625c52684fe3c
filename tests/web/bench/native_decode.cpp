// The browser module's host code (web/korvadsp_web.cpp) built natively: it
// walks a data root as the page's worker does, then times GetPicture
// through the same KorvaDecode for every picture, in one bank, and prints
// the figures as one line of JSON for the web benchmark.
//   native_decode ROOT_PARENT ROOT_NAME
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
int KorvaStart();
int KorvaCollect(const char* parent, const char* name);
const char* KorvaDecide(int index);
int KorvaDecode(const char* dsp_path, int bank_2p);
}

namespace {

// The "path" of a record; the benchmark's names hold no quote.
std::string PathOf(const std::string& record) {
  const std::string key = "\"path\":\"";
  const std::size_t start = record.find(key);
  if (start == std::string::npos) return "";
  const std::size_t from = start + key.size();
  std::string path;
  for (std::size_t at = from; at < record.size() && record[at] != '"'; ++at) {
    if (record[at] == '\\' && at + 1 < record.size()) ++at;  // "\\" is one backslash
    path += record[at];
  }
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || KorvaStart() != 1) {
    std::fprintf(stderr, "usage: native_decode ROOT_PARENT ROOT_NAME\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point walk_start = Clock::now();
  const int found = KorvaCollect(argv[1], argv[2]);
  std::vector<std::string> paths;
  for (int i = 0; i < found; ++i) {
    const std::string record = KorvaDecide(i);
    if (record.find("\"state\":\"picture\"") != std::string::npos) paths.push_back(PathOf(record));
  }
  const double walk_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - walk_start).count();
  std::vector<double> decode_us;
  for (const std::string& path : paths) {
    const Clock::time_point start = Clock::now();
    if (KorvaDecode(path.c_str(), 0) != 0) {
      std::fprintf(stderr, "native_decode: %s did not decode\n", path.c_str());
      return 1;
    }
    decode_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  if (decode_us.empty()) return 1;
  double sum = 0;
  for (const double us : decode_us) sum += us;
  std::sort(decode_us.begin(), decode_us.end());
  std::printf("{\"pictures\":%zu,\"walkMs\":%.1f,\"medianUs\":%.1f,\"meanUs\":%.1f}\n",
              decode_us.size(), walk_ms, decode_us[decode_us.size() / 2], sum / decode_us.size());
  return 0;
}
