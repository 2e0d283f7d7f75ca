// Throughput of splitting file bytes into lines and joining them again, against the least any such pass
// must do over the same bytes: find each line end with memchr and copy the bytes once into a new buffer.
//
// Each benchmark is named <Kind>/<shape>/<size in MiB>; bytes/s always counts the input bytes.
// scripts/bench.sh runs this from an optimised build without sanitizers and prints the ratios.

#include <benchmark/benchmark.h>

#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/line_list.h"

namespace {

enum class Shape { kShort, kLong, kMixed };

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kShort:
      return "short";
    case Shape::kLong:
      return "long";
    case Shape::kMixed:
      return "mixed";
  }
  return "?";
}

// Printable bytes, both code page halves, never a terminator or NUL.
char RandomTextByte(std::mt19937& rng) {
  static const char kBytes[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=.,;:-_\xe4\xf6\xfc\xdf";
  return kBytes[rng() % (sizeof(kBytes) - 1)];
}

// short: 0..40 byte lines ending CR LF, as in configuration and model files;
// long: 4..16 KiB lines ending CR LF;
// mixed: 0..80 byte lines ending in CR LF, LF, CR or LF CR at random.
// The data is cut to exactly `size` bytes, so the last line may lack its terminator.
std::string MakeLines(Shape shape, size_t size) {
  std::mt19937 rng(20240611u + static_cast<unsigned>(shape));
  std::string out;
  out.reserve(size + 20000);
  while (out.size() < size) {
    size_t length = 0;
    switch (shape) {
      case Shape::kShort:
        length = rng() % 41;
        break;
      case Shape::kLong:
        length = 4096 + rng() % 12289;
        break;
      case Shape::kMixed:
        length = rng() % 81;
        break;
    }
    for (size_t i = 0; i < length; ++i) out.push_back(RandomTextByte(rng));
    static const char* const kTerminators[] = {"\r\n", "\n", "\r", "\n\r"};
    out += shape == Shape::kMixed ? kTerminators[rng() % 4] : "\r\n";
  }
  out.resize(size);
  return out;
}

// Inputs are made once per process and kept: the 100 MiB ones take a while to make.
const std::string& Input(Shape shape, size_t mib) {
  static std::map<std::pair<Shape, size_t>, std::string> cache;
  auto key = std::make_pair(shape, mib);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, MakeLines(shape, mib << 20)).first;
  return it->second;
}

void Finish(benchmark::State& state, const std::string& input) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

// The least work of a split and join: every byte looked at once by memchr and copied once by memcpy,
// into an output buffer allocated per pass as the join must do.
void BM_Baseline(benchmark::State& state, Shape shape, size_t mib) {
  const std::string& input = Input(shape, mib);
  for (auto _ : state) {
    std::unique_ptr<char[]> out(new char[input.size()]);
    const char* pos = input.data();
    const char* end = pos + input.size();
    char* dest = out.get();
    size_t lines = 0;
    while (pos < end) {
      const void* hit = std::memchr(pos, '\n', static_cast<size_t>(end - pos));
      const char* stop = hit ? static_cast<const char*>(hit) + 1 : end;
      std::memcpy(dest, pos, static_cast<size_t>(stop - pos));
      dest += stop - pos;
      pos = stop;
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
  Finish(state, input);
}

// What loading and saving a file costs in memory: split, join, and free the lines again. As when a file is
// loaded, the list takes over the buffer the bytes were read into; making that buffer (the read) is not
// timed.
// A list loaded from a fresh copy of `input`, the copy made outside the timing as a file read would be.
LineList LoadedUntimed(benchmark::State& state, const std::string& input) {
  state.PauseTiming();
  std::string bytes = input;
  state.ResumeTiming();
  LineList list;
  list.TakeText(std::move(bytes));
  return list;
}

void BM_SplitJoin(benchmark::State& state, Shape shape, size_t mib) {
  const std::string& input = Input(shape, mib);
  for (auto _ : state) {
    LineList list = LoadedUntimed(state, input);
    std::string text = list.Text();
    benchmark::DoNotOptimize(text.data());
  }
  Finish(state, input);
}

// The two halves alone, to see where the time of BM_SplitJoin goes.
void BM_Split(benchmark::State& state, Shape shape, size_t mib) {
  const std::string& input = Input(shape, mib);
  for (auto _ : state) {
    LineList list = LoadedUntimed(state, input);
    benchmark::DoNotOptimize(list.Count());
  }
  Finish(state, input);
}

void BM_Join(benchmark::State& state, Shape shape, size_t mib) {
  const std::string& input = Input(shape, mib);
  LineList lines;
  lines.SetText(input);
  for (auto _ : state) {
    std::string text = lines.Text();
    benchmark::DoNotOptimize(text.data());
  }
  Finish(state, input);
}

void RegisterAll() {
  using Fn = void (*)(benchmark::State&, Shape, size_t);
  const std::pair<const char*, Fn> kinds[] = {
      {"Baseline", BM_Baseline}, {"SplitJoin", BM_SplitJoin}, {"Split", BM_Split}, {"Join", BM_Join}};
  for (size_t mib : {size_t{1}, size_t{100}}) {
    for (Shape shape : {Shape::kShort, Shape::kLong, Shape::kMixed}) {
      for (const auto& kind : kinds) {
        std::string name = std::string(kind.first) + "/" + ShapeName(shape) + "/" + std::to_string(mib) + "MiB";
        auto* b = benchmark::RegisterBenchmark(name.c_str(), kind.second, shape, mib);
        b->Unit(mib > 1 ? benchmark::kMillisecond : benchmark::kMicrosecond);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Without this glibc hands big buffers back to the system after every pass and the next pass pays page
  // faults for them: the numbers would then measure the allocator's trimming, differently for one buffer
  // (the baseline) and two (load and save). Both sides run with the same setting.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
