#include <cstdio>
#include <string>
#include <vector>

#include "tools/korvadsp/hosts/host.h"
#include "tools/korvadsp/korvadsp.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return korvadsp::RunKorvadsp(arguments, stdout, stderr, korvadsp::IsTerminal(2));
}
