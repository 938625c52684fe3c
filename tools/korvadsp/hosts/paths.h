// The converter's path rules, the same for both builds.
//
// Two kinds of path meet here:
//   a local path  the converter's own, for the operating system: natively in
//                 the locale's encoding with "/", on Windows UTF-8 with "\"
//                 (or "/"), which the host hands to the wide API;
//   a plug-in path what the exports get: the ANSI code page of the data set
//                 (natively 932 unless --code-page says otherwise, on Windows
//                 the system's), with "\"; or, for a plug-in with UTF-16
//                 exports, the local path itself.
// Every search in a plug-in path walks its characters: a 0x5C that is the
// second byte of a double-byte character is not a separator. A name that
// does not convert exactly between the two is never used under another name:
// a folder is reached by its short (8.3) name where it has one, and a file's
// own name is a failure of its own ("name not representable in code page 932").
#pragma once

#include <string>

namespace korvadsp {

// The folder of a path ("." when it has none) and its last name.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);
// A file name without its last dot and what follows; a leading dot stays.
std::string BaseNameOf(const std::string& file_name);
std::string Join(const std::string& folder, const std::string& name);
// The data root of a DSP file: "ds/GAME" for "ds/GAME/chr/HERO.DSP". Taken
// by name, as the plug-in's "\.." step is: through a linked folder it is the
// folder the path names, not the one the link leads to.
std::string DataRootOf(const std::string& dsp_path);
// A relative path with "/" between names, with the platform's separator.
std::string WithNativeSeparators(std::string relative);
// ASCII letters upper-cased, every other character as it is.
std::string Upper(std::string text);
bool HasDspExtension(const std::string& name);

// "name not representable in code page 932"
std::string NotRepresentableInCodePage();

// One name of a local path in the data set's code page, when it converts
// both ways exactly and stays one plain name there (no separator, not "."
// or ".."); otherwise false with `why` in words.
bool NameInCodePage(const std::string& local_name, std::string& ansi_name, std::string& why);
// Whether the local `name` can be a folder or file name directly below a
// data root, also in the data set's code page: empty when it can, else why
// not.
std::string WhyNotAPlainName(const std::string& name);

// A whole local path as the plug-in takes it: absolute, in the code page,
// with backslashes (PluginTakesLocalPaths: as it is, absolute). A folder
// whose name does not convert is taken by its short name; false, with
// `why`, when it has none or the file's own name does not convert.
bool PluginPathOf(const std::string& local_path, std::string& plugin_path, std::string& why);

// Whether a DSP file's path below its data root (local, "/" between names:
// "DSP/ROBOT.DSP") matches `glob` (local), as convert --only chooses files.
// "*" stands for any run of characters within one name, "?" for one
// character, "/" (or a backslash) for "/" alone; every other character for
// itself, letter case aside as the plug-in compares names. Both are taken in
// the data set's code page and walked by its characters, so that "?" is one
// character of two bytes and the second byte of one is never a letter, "/"
// or a backslash. A glob or path without a form in the code page matches
// nothing.
bool MatchesGlob(const std::string& glob, const std::string& path_below_root);

// A local name or text as UTF-8, for the gallery page; undecodable bytes
// become U+FFFD.
std::string LocalToUtf8(const std::string& local);

// Whether `path` names something strictly below `folder`, both taken by
// name ("." and ".." steps resolved lexically, repeated separators as one),
// as the plug-in's platform resolves them; LiesInside (host.h) follows links.
bool LiesInsideByName(const std::string& path, const std::string& folder);

// Where a folder to write into leads when it lies outside `root` once every
// link on its way is followed, both resolved (the part of `folder` not made
// yet is taken as it will be made); empty when it lies at or below `root`.
// A folder that cannot be resolved counts as outside.
std::string WhereItLeadsOutside(const std::string& folder, const std::string& root);

}  // namespace korvadsp
