// Reading a module's version resource back as a host or an installer would:
// GetFileVersionInfoW for the whole resource, VerQueryValueW for each value.
// VerQueryValueW cannot list the keys of a string table, so ListStringKeys
// walks the resource's nested blocks to find them.
//
// Every block of a version resource reads:
//   WORD length (the whole block), WORD value length, WORD type (1 = text),
//   the key as zero-terminated UTF-16, padding to 4 bytes, the value,
//   padding to 4 bytes, then the child blocks up to `length`.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace susie {

// The whole version resource of a module, or an empty buffer when it has none.
inline std::vector<BYTE> ReadVersionResource(const std::wstring& module_path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(module_path.c_str(), &ignored);
  std::vector<BYTE> resource(size);
  if (size == 0 || !GetFileVersionInfoW(module_path.c_str(), 0, size, resource.data())) {
    resource.clear();
  }
  return resource;
}

// The text value at `query` (such as L"\\StringFileInfo\\041104B0\\Comments"),
// without its terminator. False when there is no such value.
inline bool QueryVersionText(const std::vector<BYTE>& resource, const std::wstring& query,
                             std::wstring& text) {
  void* value = nullptr;
  UINT length = 0;  // in characters, the terminator included when one is stored
  if (resource.empty() || !VerQueryValueW(resource.data(), query.c_str(), &value, &length) ||
      value == nullptr) {
    return false;
  }
  text.assign(static_cast<const wchar_t*>(value), length);
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return true;
}

namespace version_detail {

struct Block {
  std::size_t begin = 0;  // offsets into the resource
  std::size_t end = 0;
  std::size_t children = 0;
  std::wstring key;
};

constexpr std::size_t AlignUp(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

inline WORD ReadWord(const std::vector<BYTE>& resource, std::size_t at) {
  return static_cast<WORD>(resource[at] | (resource[at + 1] << 8));
}

// The block at `begin`, confined to `limit`; false when it does not fit.
inline bool ParseBlock(const std::vector<BYTE>& resource, std::size_t begin, std::size_t limit,
                       Block& block) {
  if (begin + 6 > limit) return false;
  const std::size_t length = ReadWord(resource, begin);
  const std::size_t value_length = ReadWord(resource, begin + 2);
  const bool text = ReadWord(resource, begin + 4) == 1;
  if (length < 6 || begin + length > limit) return false;
  block = Block{};
  block.begin = begin;
  block.end = begin + length;
  std::size_t at = begin + 6;
  for (; at + 1 < block.end; at += 2) {
    const wchar_t character = static_cast<wchar_t>(ReadWord(resource, at));
    if (character == L'\0') break;
    block.key.push_back(character);
  }
  at = AlignUp(at + 2) + value_length * (text ? 2 : 1);
  block.children = AlignUp(at);
  return true;
}

inline std::vector<Block> ChildBlocks(const std::vector<BYTE>& resource, const Block& parent) {
  std::vector<Block> children;
  Block child;
  for (std::size_t at = parent.children;
       at < parent.end && ParseBlock(resource, at, parent.end, child); at = AlignUp(child.end)) {
    children.push_back(child);
  }
  return children;
}

}  // namespace version_detail

// The keys of the string table `table` (such as L"041104B0") in the order
// they are stored; empty when there is no such table.
inline std::vector<std::wstring> ListStringKeys(const std::vector<BYTE>& resource,
                                                const std::wstring& table) {
  using namespace version_detail;
  std::vector<std::wstring> keys;
  Block root;
  if (!ParseBlock(resource, 0, resource.size(), root)) return keys;
  for (const Block& file_info : ChildBlocks(resource, root)) {
    if (file_info.key != L"StringFileInfo") continue;
    for (const Block& string_table : ChildBlocks(resource, file_info)) {
      if (string_table.key != table) continue;
      for (const Block& entry : ChildBlocks(resource, string_table)) keys.push_back(entry.key);
    }
  }
  return keys;
}

}  // namespace susie
