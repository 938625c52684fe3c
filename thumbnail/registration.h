// What registers korvaDSPThumb.dll as the thumbnail handler of ".DSP", and
// removes it again:
//
//   CLSID\{9FF3131E-D886-45CB-B4D6-22513E2E79F1}
//     (default)                "korvaDSP thumbnail handler"
//     DisableProcessIsolation  1: Explorer's isolated host passes a stream,
//                              never a path, and a DSP file is nothing
//                              without the data set beside it
//     InprocServer32           (default) the DLL's path, ThreadingModel Apartment
//   .DSP\ShellEx\{e357fccd-a995-4576-b01f-234630154e96}   (IThumbnailProvider)
//     (default)                the CLSID above
//
// under HKEY_CLASSES_ROOT for every user, or HKEY_CURRENT_USER\Software\Classes
// for the user alone.
#pragma once

#include <windows.h>

namespace thumbnail {

// {9FF3131E-D886-45CB-B4D6-22513E2E79F1}
constexpr CLSID kHandlerClsid = {
    0x9ff3131e, 0xd886, 0x45cb, {0xb4, 0xd6, 0x22, 0x51, 0x3e, 0x2e, 0x79, 0xf1}};

enum class Classes { kMachine, kUser };

// Writes the keys above; on a failure whatever was written is removed again.
HRESULT RegisterHandler(HMODULE module, Classes classes);
// Removes the class's key, and the ".DSP" entry while it names this class
// (another handler's is left); ".DSP\ShellEx" and ".DSP" go when nothing
// else is left in them. S_OK when nothing was there.
HRESULT UnregisterHandler(Classes classes);

}  // namespace thumbnail
