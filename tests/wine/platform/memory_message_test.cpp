// The memory-input message as the real user interface shows it. A CBT hook
// on this thread sees each box as it is activated, records its caption,
// controls and owner, and closes it with OK. Run under Xvfb with code page
// 932, so the texts come back as the Shift-JIS bytes the plug-in passed.
#include <cstring>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace {

using wine_test::Hex;

// "メモリ展開は未対応です" and "korvaDSP.SPI(ﾌﾟﾗｸﾞｲﾝ)" in Shift-JIS.
const std::string kMessageText =
    "\x83\x81\x83\x82\x83\x8A\x93\x57\x8A\x4A\x82\xCD\x96\xA2\x91\xCE\x89\x9E\x82\xC5\x82\xB7";
const std::string kMessageCaption = "korvaDSP.SPI(\xCC\xDF\xD7\xB8\xDE\xB2\xDD)";

struct ChildSeen {
  std::string window_class;
  int id;
  LONG style;
  std::string text;
  bool holds_icon;
};

struct BoxSeen {
  HWND window;
  HWND owner;
  std::string caption;
  std::vector<ChildSeen> children;
};

// The hook runs on this thread, inside the plug-in's MessageBoxA call.
std::vector<BoxSeen> g_boxes;
HHOOK g_hook = nullptr;

std::string WindowText(HWND window) {
  std::string text(static_cast<std::size_t>(GetWindowTextLengthA(window)) + 1, '\0');
  const int length = GetWindowTextA(window, &text[0], static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
  return text;
}

std::string ClassName(HWND window) {
  char name[256];
  const int length = GetClassNameA(window, name, sizeof name);
  return std::string(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

BOOL CALLBACK NoteChild(HWND child, LPARAM box) {
  ChildSeen seen{ClassName(child), GetDlgCtrlID(child), GetWindowLongA(child, GWL_STYLE),
                 WindowText(child), false};
  if ((seen.style & SS_TYPEMASK) == SS_ICON) {
    seen.holds_icon = SendMessageA(child, STM_GETICON, 0, 0) != 0;
  }
  reinterpret_cast<BoxSeen*>(box)->children.push_back(seen);
  return TRUE;
}

LRESULT CALLBACK WatchForMessageBoxes(int code, WPARAM wparam, LPARAM lparam) {
  const auto window = reinterpret_cast<HWND>(wparam);
  if (code == HCBT_ACTIVATE && ClassName(window) == "#32770") {
    bool known = false;
    for (const BoxSeen& box : g_boxes) known = known || box.window == window;
    if (!known) {
      BoxSeen box{window, GetWindow(window, GW_OWNER), WindowText(window), {}};
      EnumChildWindows(window, NoteChild, reinterpret_cast<LPARAM>(&box));
      g_boxes.push_back(box);
      PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
  }
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

// Checks one recorded box against the memory-input message: its caption, its
// one text, exactly one button (OK), no icon and no owner.
void ExpectMemoryInputBox(const BoxSeen& box, const std::string& input) {
  EXPECT_EQ(box.owner, nullptr) << input;
  EXPECT_EQ(box.caption, kMessageCaption) << input << ": caption " << Hex(box.caption);
  std::vector<std::string> texts;
  std::vector<int> buttons;
  int icons = 0;
  for (const ChildSeen& child : box.children) {
    const bool visible = (child.style & WS_VISIBLE) != 0;
    if (child.window_class == "Button" && visible) buttons.push_back(child.id);
    if (child.window_class == "Static" && (child.style & SS_TYPEMASK) == SS_ICON) {
      if (child.holds_icon && visible) ++icons;
    } else if (child.window_class == "Static" && !child.text.empty()) {
      texts.push_back(child.text);
    }
  }
  ASSERT_EQ(texts.size(), 1u) << input << ": the box should hold one text";
  EXPECT_EQ(texts[0], kMessageText) << input << ": text " << Hex(texts[0]);
  EXPECT_EQ(buttons, std::vector<int>{IDOK}) << input << ": the box should have only OK";
  EXPECT_EQ(icons, 0) << input << ": the box should show no icon";
}

class MemoryMessageTest : public wine_test::PluginTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "these tests need code page 932: run with LANG=ja_JP.UTF-8";
    PluginTest::SetUp();
    g_boxes.clear();
    g_hook = SetWindowsHookExA(WH_CBT, WatchForMessageBoxes, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    // A listed picture: a call that did not stop at the input-type check
    // would produce it and answer 0.
    set_.Write("Object\\CHAR.PAL", wine_test::PaletteBytes());
    set_.Write("DSP.LST", "FOO,2,1\r\n");
    path_ = set_.Write("DSP\\FOO.DSP", wine_test::DspBytes(2));
  }
  void TearDown() override {
    if (g_hook != nullptr) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    PluginTest::TearDown();
  }

  wine_test::DataSet set_;
  std::string path_;
};

// Bit 0 alone decides; bits 3 and up are not looked at.
constexpr UINT kMemoryFlags[] = {1, 3, 5, 7, 9};
constexpr UINT kFileFlags[] = {0, 2, 4, 6, 8};

TEST_F(MemoryMessageTest, GetPictureInfoShowsTheMessageAndLeavesTheRecord) {
  for (const UINT flag : kMemoryFlags) {
    const std::string input = "GetPictureInfo with flag " + std::to_string(flag);
    g_boxes.clear();
    susie::PictureInfo info;
    std::memset(&info, 0xA5, sizeof info);
    const susie::PictureInfo guard = info;

    EXPECT_EQ(plugin_.GetPictureInfo(path_.c_str(), 0, flag, &info), 2) << input;
    EXPECT_EQ(std::memcmp(&info, &guard, sizeof info), 0) << input << ": the record was written";
    ASSERT_EQ(g_boxes.size(), 1u) << input << ": the box should appear once";
    ExpectMemoryInputBox(g_boxes[0], input);
  }
}

TEST_F(MemoryMessageTest, GetPictureShowsTheMessageAndLeavesTheHandles) {
  const auto guard = reinterpret_cast<HLOCAL>(0x5A5A5A5A);
  for (const UINT flag : kMemoryFlags) {
    const std::string input = "GetPicture with flag " + std::to_string(flag);
    g_boxes.clear();
    HLOCAL header = guard;
    HLOCAL pixels = guard;

    EXPECT_EQ(plugin_.GetPicture(path_.c_str(), 0, flag, &header, &pixels, nullptr, 0), 6)
        << input;
    EXPECT_EQ(header, guard) << input << ": the header handle was written";
    EXPECT_EQ(pixels, guard) << input << ": the pixel handle was written";
    ASSERT_EQ(g_boxes.size(), 1u) << input << ": the box should appear once";
    ExpectMemoryInputBox(g_boxes[0], input);
  }
}

TEST_F(MemoryMessageTest, FileInputShowsNoMessage) {
  for (const UINT flag : kFileFlags) {
    const std::string input = "flag " + std::to_string(flag);
    g_boxes.clear();
    susie::PictureInfo info{};
    EXPECT_EQ(plugin_.GetPictureInfo(path_.c_str(), 0, flag, &info), 0) << input;
    EXPECT_EQ(info.width, 32) << input;

    HLOCAL header = nullptr;
    HLOCAL pixels = nullptr;
    EXPECT_EQ(plugin_.GetPicture(path_.c_str(), 0, flag, &header, &pixels, nullptr, 0), 0)
        << input;
    LocalFree(pixels);
    LocalFree(header);
    EXPECT_TRUE(g_boxes.empty()) << input << ": a box appeared";
  }
}

}  // namespace
