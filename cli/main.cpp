#include <cstdio>

int main() {
  std::fputs("bindle-cli: not built yet\n", stderr);
  return 2;
}
