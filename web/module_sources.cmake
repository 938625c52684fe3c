# The module's host code that runs on any POSIX system: built into the module
# (web/CMakeLists.txt) and natively for the page's benchmark
# (tests/bench/CMakeLists.txt, scripts/bench-web.sh), each beside the core
# (korva_core) and the converter's parts (korvadsp_parts).
set(korva_web_host_sources
  ${CMAKE_CURRENT_LIST_DIR}/korvadsp_web.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tools/korvadsp/messages_english.cpp
)
