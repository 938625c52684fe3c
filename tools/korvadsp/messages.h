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

// A reason that is both said and kept: `english` for --json (its bytes never
// change with the language), `shown` for people. A plain English text (a
// TrLater'd one, or a name) becomes one as it is: shown is Tr's form of it.
// An empty text stays empty (gettext's form of "" is its catalogue's header).
struct Reason {
  std::string english;
  std::string shown;

  Reason() = default;
  Reason(const std::string& words) : Reason(words.c_str()) {}
  Reason(const char* words) : english(words), shown(*words == '\0' ? "" : Tr(words)) {}
};

namespace reason_pieces {
inline const char* English(const Reason& piece) { return piece.english.c_str(); }
inline const char* Shown(const Reason& piece) { return piece.shown.c_str(); }
// A name or a number, the same in every language.
inline const char* English(const std::string& piece) { return piece.c_str(); }
inline const char* Shown(const std::string& piece) { return piece.c_str(); }
}  // namespace reason_pieces

// Both forms of a reason from one whole sentence, TrLater'd, whose every
// conversion is a %s: the English form fills it with the pieces' English,
// the shown form fills Tr's form of it with the pieces' shown forms.
//   ReasonOf(TrLater("%s missing"), name)
template <typename... Pieces>
Reason ReasonOf(const char* english_format, const Pieces&... pieces) {
  Reason reason;
  reason.english = Formatted(english_format, reason_pieces::English(pieces)...);
  reason.shown = Formatted(Tr(english_format), reason_pieces::Shown(pieces)...);
  return reason;
}

}  // namespace korvadsp
