// Positive controls: each run plants one fault that a checking tool must
// report. If a tool stops working, its control stops failing and the test
// that expects the report fails instead. None of this is part of the library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace {

int use_after_free() {
  char *volatile block = static_cast<char *>(std::malloc(8));
  std::free(block);
  return block[0];
}

int signed_overflow() {
  volatile int big = std::numeric_limits<int>::max();
  volatile int more = big + 1;
  return more == 0;
}

int data_race() {
  static int counter = 0;
  auto bump = [] {
    for (int i = 0; i < 100000; ++i) {
      counter = counter + 1;
    }
  };
  std::thread a(bump);
  std::thread b(bump);
  a.join();
  b.join();
  return counter == 0;
}

int leak() {
  void *volatile block = std::malloc(64);
  std::memset(block, 1, 64);
  block = nullptr;
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  const char *fault = argc > 1 ? argv[1] : "";
  if (std::strcmp(fault, "use-after-free") == 0) {
    return use_after_free();
  }
  if (std::strcmp(fault, "signed-overflow") == 0) {
    return signed_overflow();
  }
  if (std::strcmp(fault, "data-race") == 0) {
    return data_race();
  }
  if (std::strcmp(fault, "leak") == 0) {
    return leak();
  }
  std::fprintf(stderr, "usage: planted_faults use-after-free|signed-overflow|data-race|leak\n");
  return 2;
}
