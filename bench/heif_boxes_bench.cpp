// The viewer's HEIF box walk (viewer/heif_boxes.c) against the size of the
// file: an item's transformations and the pixel budget read from a meta of
// N properties and N items, each item associated with the last property.
// Google Benchmark fits the times to a complexity; a walk of ipco for each
// association would fit N^2.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include "heif_boxes.h"
}

namespace {

using bytes = std::vector<std::uint8_t>;

void put32(bytes &b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    b.push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

// The box's header written in place: GCC 12 at -O3 falsely warns of an
// overflow when the four size bytes are appended to an empty vector.
bytes box(const char *type, const bytes &payload) {
  bytes out(8 + payload.size());
  const auto size = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    out[4 + i] = static_cast<std::uint8_t>(type[i]);
  }
  std::copy(payload.begin(), payload.end(), out.begin() + 8);
  return out;
}

// ftyp, then meta holding iprp: ipco of n - 1 free boxes and an irot, ipma
// (32-bit item IDs, 15-bit indices) of n items, each with the irot.
bytes file_of(std::uint32_t n) {
  bytes ipco;
  for (std::uint32_t i = 1; i < n; ++i) {
    const bytes free_box = box("free", {});
    ipco.insert(ipco.end(), free_box.begin(), free_box.end());
  }
  const bytes irot = box("irot", {1});
  ipco.insert(ipco.end(), irot.begin(), irot.end());
  bytes ipma{1, 0, 0, 1};
  put32(ipma, n);
  for (std::uint32_t item = n; item >= 1; --item) {
    put32(ipma, item);
    ipma.push_back(1);
    ipma.push_back(static_cast<std::uint8_t>(0x80 | n >> 8));
    ipma.push_back(static_cast<std::uint8_t>(n & 0xff));
  }
  bytes iprp = box("ipco", ipco);
  const bytes ipma_box = box("ipma", ipma);
  iprp.insert(iprp.end(), ipma_box.begin(), ipma_box.end());
  bytes meta{0, 0, 0, 0};
  const bytes iprp_box = box("iprp", iprp);
  meta.insert(meta.end(), iprp_box.begin(), iprp_box.end());
  bytes file = box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0});
  const bytes meta_box = box("meta", meta);
  file.insert(file.end(), meta_box.begin(), meta_box.end());
  return file;
}

void item_transforms_of_n(benchmark::State &state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  const bytes file = file_of(n);
  heif_step steps[heif_max_transforms];
  char why[200];
  while (state.KeepRunning()) {
    int count = 0;
    if (item_transforms(file.data(), file.size(), 1, steps, &count, why, sizeof why) != 0 ||
        count != 1) {
      state.SkipWithError("the item's irot was not found");
      break;
    }
    benchmark::DoNotOptimize(steps[0].value);
  }
  state.SetComplexityN(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}

void budget_of_n(benchmark::State &state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  const bytes file = file_of(n);
  char why[200];
  while (state.KeepRunning()) {
    benchmark::DoNotOptimize(heif_within_budget(file.data(), file.size(), 1, why, sizeof why));
  }
  state.SetComplexityN(n);
}

// Up to 19,999 properties, the most libheif reads in one box.
BENCHMARK(item_transforms_of_n)->RangeMultiplier(2)->Range(256, 16384)->Complexity();
BENCHMARK(budget_of_n)->RangeMultiplier(2)->Range(256, 16384)->Complexity();

} // namespace

BENCHMARK_MAIN();
