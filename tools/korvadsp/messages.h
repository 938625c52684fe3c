// What korvadsp says to people, in their language: English is written in the
// code and is the key; po/ja.po holds the Japanese. Natively the catalogue is
// GNU gettext's (korvadsp.mo, beside the program or under share/locale); on
// Windows the same .po is compiled in at build time (messages_win32.cpp) and
// chosen by UserReadsJapanese(). A message without a translation stays English.
//
// Only text for people goes through Tr: never a JSON key, a file's name or
// anything a script reads.
#pragma once

#include <cstdio>
#include <string>

namespace korvadsp {

// Once, where main starts: natively the locale's messages and the catalogue
// found; nothing on Windows. Until then (and in the tests that run the
// commands in-process) every message is English.
void StartMessages();

// The user's form of `english`, a whole message or a whole piece of one.
// The text returned lives as long as the program. The compiler checks a
// printf format passed through Tr against its arguments as if it were given
// directly (format_arg).
__attribute__((format_arg(1))) const char* Tr(const char* english);

// Marks a reason that is kept in English (--json holds it as it is) and said
// through Tr where it is shown: Tr(reason) finds it then. xgettext gathers it
// as it does Tr's (--keyword=TrLater).
constexpr const char* TrLater(const char* english) { return english; }

// A message made as printf makes it, for one that is kept before it is
// said: Formatted(Tr("no such file: %s"), name).
// (MinGW's C library here is its own, C99's: %zu as gnu_printf checks it.)
#ifdef __MINGW_PRINTF_FORMAT
#define KORVA_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define KORVA_PRINTF_FORMAT printf
#endif
__attribute__((format(KORVA_PRINTF_FORMAT, 1, 2))) std::string Formatted(const char* format, ...);

}  // namespace korvadsp
