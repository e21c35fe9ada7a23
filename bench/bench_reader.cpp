// Speed and peak memory of the project-file reader on synthetic 1, 10 and 50 MB files.
//
// The files come from bench/generate_project.py (seed 1) and are kept in $BINDLE_BENCH_DIR,
// by default a "bench-data" folder beside this executable; a missing one is generated on
// first use. Besides the reader, the same bytes are read into memory and scanned one byte at
// a time, as floors that a reader cannot beat.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bench/BenchFiles.h"
#include "plist/PropertyList.h"

namespace fs = std::filesystem;

namespace {

using benchfiles::projectFile;

// The whole file in one string, read with one read() per chunk into a buffer sized from
// fstat, the way a reader that owns its buffer would do it.
std::string slurp(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st {};
  if (fstat(fd, &st) == 0) text.resize(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  close(fd);
  text.resize(done);
  return text;
}

// How much one read of `path` raises the peak resident set, in bytes, measured in a forked
// child so that neither earlier runs nor the benchmark's own buffers count. The child hands
// freed heap back to the system and resets its high-water mark before reading; where the
// reset is not available the figure can only be lower than the truth.
std::optional<double> peakIncreaseForOneRead(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);
    if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      ssize_t ignored = write(fd, "5", 1);
      (void)ignored;
      close(fd);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    plist::PlistRef dict = plist::dictionaryWithContentsOfFile(path);
    getrusage(RUSAGE_SELF, &after);
    std::int64_t kb = dict ? std::int64_t(after.ru_maxrss) - before.ru_maxrss : -1;
    ssize_t ignored = write(fds[1], &kb, sizeof kb);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::int64_t kb = -1;
  ssize_t got = read(fds[0], &kb, sizeof kb);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof kb || kb < 0) return std::nullopt;
  return double(kb) * 1024.0;
}

void BM_DictionaryWithContentsOfFile(benchmark::State& state) {
  const int mb = int(state.range(0));
  auto path = projectFile(mb);
  if (!path) {
    state.SkipWithError("no project file");
    return;
  }
  const double fileBytes = double(fs::file_size(*path));
  if (auto peak = peakIncreaseForOneRead(*path)) {
    state.counters["peak_MB"] = *peak / 1e6;
    state.counters["peak_x_file"] = *peak / fileBytes;
  } else {
    state.SkipWithError("the reader returned no dictionary");
    return;
  }
  for (auto _ : state) {
    plist::PlistRef dict = plist::dictionaryWithContentsOfFile(*path);
    if (!dict) {
      state.SkipWithError("the reader returned no dictionary");
      return;
    }
    benchmark::DoNotOptimize(dict.get());
  }
  state.counters["file_MB"] = fileBytes / 1e6;
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileBytes));
}

// The parse alone, from text already in memory.
void BM_PropertyListFromString(benchmark::State& state) {
  auto path = projectFile(int(state.range(0)));
  if (!path) {
    state.SkipWithError("no project file");
    return;
  }
  const std::string text = slurp(*path);
  for (auto _ : state) {
    plist::PlistRef value = plist::propertyListFromString(text, *path);
    if (!value) {
      state.SkipWithError("the reader returned nothing");
      return;
    }
    benchmark::DoNotOptimize(value.get());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Reading the file into memory and nothing else: the floor set by the file system.
void BM_ReadFileOnly(benchmark::State& state) {
  auto path = projectFile(int(state.range(0)));
  if (!path) {
    state.SkipWithError("no project file");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::string text = slurp(*path);
    bytes += std::int64_t(text.size());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(bytes);
}

// One look at every byte, with a branch on the structural characters and on quoted text,
// as a tokenizer does: the speed a byte-at-a-time reader can approach but not pass.
void BM_ByteAtATimeScan(benchmark::State& state) {
  auto path = projectFile(int(state.range(0)));
  if (!path) {
    state.SkipWithError("no project file");
    return;
  }
  const std::string text = slurp(*path);
  static constexpr std::array<std::uint8_t, 256> kClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned char c : std::string_view("{}();=,")) t[c] = 1;
    t['"'] = 2;
    t['\\'] = 3;
    return t;
  }();
  for (auto _ : state) {
    std::size_t tokens = 0;
    bool quoted = false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    for (; p < end; ++p) {
      switch (kClass[*p]) {
        case 1:
          tokens += !quoted;
          break;
        case 2:
          quoted = !quoted;
          ++tokens;
          break;
        case 3:
          p += quoted && p + 1 < end;
          break;
        default:
          break;
      }
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_DictionaryWithContentsOfFile)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyListFromString)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileOnly)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteAtATimeScan)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
