// The calling convention at the DLL's boundary, checked on the stack pointer
// itself: a stdcall function removes its own arguments, so ESP after the call
// is ESP before the arguments were pushed. A mismatch either way (the DLL
// leaving its arguments, or popping the callback's a second time) moves ESP.
#include <cstdint>
#include <cstring>

#include "host_fixture.h"

#if !defined(__i386__)
#error "the stack checks are written for 32-bit x86"
#endif

// The callback's side: ESP on entry, where the return address lies, is the
// same on every call when the plug-in lets the callback clean up.
namespace {
std::vector<std::uintptr_t> g_callback_esp;
std::vector<std::uint32_t> g_callback_args;
}  // namespace

// Called only from the assembly below.
extern "C" __attribute__((used)) int __stdcall RecordProgress(std::uintptr_t entry_esp, int nNum,
                                                              int nDenom, LONG lData) {
  g_callback_esp.push_back(entry_esp);
  g_callback_args.insert(g_callback_args.end(), {static_cast<std::uint32_t>(nNum),
                                                 static_cast<std::uint32_t>(nDenom),
                                                 static_cast<std::uint32_t>(lData)});
  return 0;
}

// ProgressCallback in plain assembly: records ESP on entry, hands its three
// arguments to RecordProgress and removes them itself (ret $12).
extern "C" int __stdcall StackRecordingCallback(int nNum, int nDenom, LONG lData);
asm(".text\n"
    ".globl _StackRecordingCallback@12\n"
    "_StackRecordingCallback@12:\n"
    "  movl %esp, %eax\n"
    "  pushl 12(%eax)\n"
    "  pushl 8(%eax)\n"
    "  pushl 4(%eax)\n"
    "  pushl %eax\n"
    "  call _RecordProgress@16\n"
    "  ret $12\n");

namespace {

struct StackCall {
  int result;
  std::uintptr_t esp_before;  // before the first argument is pushed
  std::uintptr_t esp_after;   // right after the call returns
};

// Pushes the arguments right to left and calls, as a stdcall caller does, and
// leaves the cleaning to the callee. ESP is put back afterwards either way,
// so a wrong callee fails the test instead of crashing it.
StackCall CallRecordingStack(const void* function, const std::vector<std::uint32_t>& args) {
  StackCall call{};
  const std::uint32_t* last = args.data() + args.size();
  std::uint32_t count = static_cast<std::uint32_t>(args.size());
  asm volatile(
      "movl %%esp, %%edi\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "subl $4, %%edx\n\t"
      "pushl (%%edx)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%esi\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(call.result), "=D"(call.esp_before), "=S"(call.esp_after), "+c"(count), "+d"(last)
      : "b"(function)
      : "memory", "cc");
  return call;
}

std::uint32_t Word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

struct ExportCase {
  const char* name;
  const void* function;
  std::vector<std::uint32_t> args;
  int result;
};

TEST_F(PluginTest, EveryExportRemovesItsOwnArguments) {
  const PictureDataSet set(2, 2, PatternBytes(512));
  char text[64];
  susie::PictureInfo info{};
  HLOCAL header = nullptr;
  HLOCAL pixels = nullptr;
  g_callback_esp.clear();
  g_callback_args.clear();
  const std::uint32_t path = Word(set.path.c_str());
  const ExportCase cases[] = {
      {"GetPluginInfo", reinterpret_cast<const void*>(plugin_.GetPluginInfo),
       {0, Word(text), sizeof text}, 4},
      {"IsSupported", reinterpret_cast<const void*>(plugin_.IsSupported), {path, 0}, 1},
      {"GetPictureInfo", reinterpret_cast<const void*>(plugin_.GetPictureInfo),
       {path, 0, 0, Word(&info)}, 0},
      {"GetPicture", reinterpret_cast<const void*>(plugin_.GetPicture),
       {path, 0, 0, Word(&header), Word(&pixels),
        Word(reinterpret_cast<const void*>(StackRecordingCallback)), 0x2468ACE0u},
       0},
      {"GetPreview", reinterpret_cast<const void*>(plugin_.GetPreview), {0, 0, 0, 0, 0, 0, 0},
       -1},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    const StackCall call = CallRecordingStack(c.function, c.args);
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(call.esp_after, call.esp_before)
        << "ESP moved by " << static_cast<long>(call.esp_after - call.esp_before);
  }
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(std::string(text), "00IN");

  // Four cells, four calls, each entered at the same ESP with nNum, nDenom
  // and lData in their places.
  ASSERT_EQ(g_callback_esp.size(), 4u);
  for (std::size_t i = 1; i < g_callback_esp.size(); ++i) {
    EXPECT_EQ(g_callback_esp[i], g_callback_esp[0]) << "callback " << i << " entered elsewhere";
  }
  const std::vector<std::uint32_t> args = {0, 3, 0x2468ACE0u, 1, 3, 0x2468ACE0u,
                                           2, 3, 0x2468ACE0u, 3, 3, 0x2468ACE0u};
  EXPECT_EQ(g_callback_args, args);
  LocalFree(pixels);
  LocalFree(header);
}

// The checker itself: it must see a cdecl function, which leaves its
// arguments, as moving ESP.
extern "C" int __cdecl LeavesItsArguments(int a, int b) { return a + b; }

TEST(StackCheck, SeesACallerCleanedFunction) {
  const StackCall call =
      CallRecordingStack(reinterpret_cast<const void*>(LeavesItsArguments), {2, 3});
  EXPECT_EQ(call.result, 5);
  EXPECT_EQ(call.esp_before - call.esp_after, 8u);
}

}  // namespace
