// What the case runner needs from a host: a folder to write a case's files
// into, the "1" and "2" keys, and the five exports called as a host calls
// them. native_host.cpp calls the core over the POSIX stand-in;
// wine_host.cpp loads the real korvaDSP.spi inside a Windows program.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace case_host {

// --- Files ----------------------------------------------------------------------

// A fresh, empty folder for one case; EndDataSet removes it again.
void BeginDataSet();
void EndDataSet();

// `relative` uses "/" between names; missing folders are created.
void WriteDataFile(const std::string& relative, const std::string& bytes);

// The path of a file below the case's folder as a host hands it to the
// plug-in: absolute, every separator a backslash.
std::string HostPath(const std::string& relative);

// Opens a file of the case with no sharing, as another program holding it
// would, until ReleaseHeldFile. False when it does not open.
bool HoldFileOpen(const std::string& relative);
void ReleaseHeldFile();

// --- Keyboard and messages ------------------------------------------------------

// The "1" and "2" keys of the main keyboard as the calling thread sees them.
void HoldKeys(bool one, bool two);

struct ShownMessage {
  std::string text;
  std::string caption;
};
// The message boxes the plug-in showed since the last call of this.
std::vector<ShownMessage> TakeShownMessages();

// --- The exports ----------------------------------------------------------------

int CallGetPluginInfo(int infono, char* buf, int buflen);
int CallIsSupported(const char* filename, std::uint32_t dw);

// The host's PictureInfo record as it was found after the call.
struct InfoRecord {
  bool untouched = false;  // every byte as the host had left it
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t x_density = 0;
  std::uint16_t y_density = 0;
  std::int16_t colorDepth = 0;
  bool hInfo_null = false;
};
int CallGetPictureInfo(const char* buf, std::int32_t len, std::uint32_t flag, InfoRecord& record);

// What a host fills its record and buffers with before a call, so that every
// byte the plug-in writes shows.
constexpr unsigned char kUntouchedByte = 0xCC;

// Runs `call` on a guard-filled record of the host's own type (`Record`, the
// packed PictureInfo as that host declares it) and reads what came back.
template <typename Record, typename Call>
int CallOnGuardedRecord(Call&& call, InfoRecord& record) {
  Record info;
  std::memset(&info, kUntouchedByte, sizeof info);
  const int result = call(&info);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
  record.untouched = true;
  for (std::size_t i = 0; i < sizeof info; ++i) record.untouched &= bytes[i] == kUntouchedByte;
  record.left = info.left;
  record.top = info.top;
  record.width = info.width;
  record.height = info.height;
  record.x_density = info.x_density;
  record.y_density = info.y_density;
  record.colorDepth = info.colorDepth;
  record.hInfo_null = info.hInfo == nullptr;
  return result;
}

// What a handle variable held after GetPicture or GetPreview.
enum class HandleState {
  kUntouched,  // the value the host put there before the call
  kNull,
  kLiveBlock,  // a block the host now owns (read, then freed by the host)
  kNotABlock,  // anything else
};

struct BlockSeen {
  HandleState state = HandleState::kUntouched;
  bool unlocked = false;             // kLiveBlock: its lock count is 0
  std::vector<unsigned char> bytes;  // kLiveBlock: its whole content
};

struct ProgressCall {
  int nNum;
  int nDenom;
  std::int32_t lData;
};

// A call with `with_callback` passes a progress callback that records every
// call and asks to stop on call number `stop_at_call` (counted from 0; -1:
// never); without it the callback is null.
struct PictureCall {
  const char* buf = nullptr;
  std::int32_t len = 0;
  std::uint32_t flag = 0;
  bool with_callback = false;
  int stop_at_call = -1;
  std::int32_t lData = 0;
};

struct PictureOutcome {
  int result = 0;
  BlockSeen header;
  BlockSeen pixels;
  std::vector<ProgressCall> progress;
};
PictureOutcome CallGetPicture(const PictureCall& call);

// Where the progress reports of the GetPicture call under way go. lData must
// reach the callback unchanged, so it cannot point here. Each adapter's
// callback, in its platform's calling convention, hands every report to
// RecordProgressCall.
struct ProgressRecording {
  std::vector<ProgressCall>* calls = nullptr;
  int stop_at_call = -1;
};
inline ProgressRecording g_progress_recording;

// 1 (stop) on the call the case asked to stop at, else 0.
inline int RecordProgressCall(int nNum, int nDenom, std::int32_t lData) {
  std::vector<ProgressCall>& calls = *g_progress_recording.calls;
  const int call = static_cast<int>(calls.size());
  calls.push_back({nNum, nDenom, lData});
  return call == g_progress_recording.stop_at_call ? 1 : 0;
}

// GetPreview with null pointers and zeros throughout.
int CallGetPreview();

}  // namespace case_host
