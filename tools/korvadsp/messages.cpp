/*
 * Formats a message in two passes, one measuring and one writing; failure gives an empty string.
 */
#include "tools/korvadsp/messages.h"

#include <cstdarg>
#include <cstdio>

namespace korvadsp {

std::string Formatted(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  // The measuring pass uses up `arguments`, so the writing pass needs this copy.
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace korvadsp
