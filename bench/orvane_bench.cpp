// The cost of a call, beside the floor of its design: the C library's
// formatting of the same nine numbers into a stack buffer, one malloc of the
// exact size, a copy and a free. The ratio of the two is what the library
// adds; absolute times depend on the machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/call.hpp"

namespace {

struct argument_set {
  const char *name;
  orvane_test::call_args args;
  // The matrix these arguments give, for the floor to format.
  double matrix[9];
};

// from, to, mirror, relative, fit, picture, target
constexpr argument_set argument_sets[] = {
    {"no_rotation", {0, 0, 0, false, false, 1, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"quarter_turn_mirrored", {0, 90, 1, false, false, 1, 1}, {0, -1, 0, -1, 0, 0, 0, 0, 1}},
    {"relative_with_fit",
     {90, 180, 0, true, true, 16.0 / 9, 9.0 / 16},
     {0, -1, 0, 0.31640625, 0, 0, 0, 0, 1}},
    {"refused_200_characters", {0, 0, 0, false, true, 1, -1e120}, {-1e120, 0, 0, 0, 1, 0, 0, 0, 1}},
};

constexpr char format[] = "%.6f,%.6f,%.6f;%.6f,%.6f,%.6f;%.6f,%.6f,%.6f";

char *library_call(const argument_set &a) { return orvane_test::calculate(a.args); }

// The nine numbers into a stack buffer, as any design returning this text
// must format them. Returns the length, or -1 for a text that is refused.
int format_matrix(const argument_set &a, char (&text)[200]) {
  const double *m = a.matrix;
  const int n = std::snprintf(text, sizeof text, format, m[0], m[1], m[2], m[3], m[4], m[5], m[6],
                              m[7], m[8]);
  return n < 0 || n > 199 ? -1 : n;
}

// The copy of the text into its block: plain, or as the library's contract
// makes it, through snprintf("%s") with its error checked.
bool copy_plain(char *block, std::size_t size, const char *text) {
  std::memcpy(block, text, size);
  return true;
}

bool copy_as_contract(char *block, std::size_t size, const char *text) {
  return std::snprintf(block, size, "%s", text) >= 0;
}

// A floor: the formatting, one malloc of the exact size, and the copy.
template <bool (*Copy)(char *, std::size_t, const char *)> char *floor_with(const argument_set &a) {
  char text[200];
  const int n = format_matrix(a, text);
  if (n < 0) {
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(n) + 1;
  char *block = static_cast<char *>(std::malloc(size));
  if (block != nullptr && !Copy(block, size, text)) {
    std::free(block);
    return nullptr;
  }
  return block;
}

// The floor of any design that returns this text in a heap block, and the
// floor of this exact contract.
constexpr auto floor_call = floor_with<copy_plain>;
constexpr auto contract_floor_call = floor_with<copy_as_contract>;

template <char *(*Call)(const argument_set &)>
void run(benchmark::State &state, const argument_set &a) {
  for (auto _ : state) {
    // const: the input-only form, which GCC with AddressSanitizer keeps intact.
    char *const text = Call(a);
    benchmark::DoNotOptimize(text);
    std::free(text);
  }
  state.SetItemsProcessed(state.iterations());
}

// The floor must produce the very text the library does, or the comparison
// means nothing.
bool floors_match_library() {
  bool ok = true;
  for (const auto &a : argument_sets) {
    for (auto *floor : {floor_call, contract_floor_call}) {
      const std::string got = orvane_test::take_text(library_call(a));
      const std::string want = orvane_test::take_text(floor(a));
      if (got != want) {
        (void)std::fprintf(stderr, "%s: library gives %s, floor gives %s\n", a.name, got.c_str(),
                           want.c_str());
        ok = false;
      }
    }
  }
  return ok;
}

void register_benchmarks() {
  for (const auto &a : argument_sets) {
    benchmark::RegisterBenchmark((std::string("library/") + a.name).c_str(), run<library_call>, a);
    benchmark::RegisterBenchmark((std::string("floor/") + a.name).c_str(), run<floor_call>, a);
    benchmark::RegisterBenchmark((std::string("contract_floor/") + a.name).c_str(),
                                 run<contract_floor_call>, a);
  }
  // Scaling: calls per second in all, at 1, 2, 4, ... threads up to the
  // machine's cores.
  const int cores = static_cast<int>(benchmark::CPUInfo::Get().num_cpus);
  const auto &a = argument_sets[2];
  benchmark::RegisterBenchmark("threads/library", run<library_call>, a)
      ->ThreadRange(1, cores)
      ->UseRealTime();
  benchmark::RegisterBenchmark("threads/floor", run<floor_call>, a)
      ->ThreadRange(1, cores)
      ->UseRealTime();
}

} // namespace

int main(int argc, char **argv) {
  if (!floors_match_library()) {
    return 1;
  }
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
