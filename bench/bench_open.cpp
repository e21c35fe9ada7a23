// Opening a project: reading the file and inflating its objects into nodes, against reading
// alone, on the synthetic 1, 10 and 50 MB files, with the peak memory of each.
//
// The files are those of bench_reader: bench/generate_project.py (seed 1), kept in
// $BINDLE_BENCH_DIR (by default a "bench-data" folder beside this executable) and generated
// there when missing. The system log goes to a sink that only counts entries, so the figures
// include formatting every entry but not writing it to a terminal.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench/BenchFiles.h"
#include "model/PBXArchive.h"
#include "platform/Log.h"
#include "plist/PropertyList.h"

namespace fs = std::filesystem;

namespace {

using benchfiles::projectFile;

std::int64_t logEntries = 0;

void countLogEntries() {
  platform::setLogSink([](std::string_view) { ++logEntries; });
}

// One open as the application does it: read, inflate, then let go of both. `madeSeconds`
// gets the time until both were made, before anything was let go: what a user waits for,
// since the window frees a project it replaces on a thread of its own and bindle-cli never
// frees the last one.
bool openProject(const std::string& path, bool inflate, double& madeSeconds) {
  const auto start = std::chrono::steady_clock::now();
  plist::PlistRef dict = plist::dictionaryWithContentsOfFile(path);
  if (!dict) return false;
  std::shared_ptr<PBXArchive> archive;
  if (inflate) {
    archive = PBXArchive::initWithDictionary(dict, path);
    benchmark::DoNotOptimize(archive->rootObject().get());
  }
  madeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

// How much one open raises the peak resident set, in bytes, measured in a forked child that
// first hands freed heap back and resets its high-water mark.
std::optional<double> peakIncrease(const std::string& path, bool inflate) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);
    if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      (void)!write(fd, "5", 1);
      close(fd);
    }
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::int64_t kb = -1;
    {
      plist::PlistRef dict = plist::dictionaryWithContentsOfFile(path);
      if (dict && inflate) {
        auto archive = PBXArchive::initWithDictionary(dict, path);
        getrusage(RUSAGE_SELF, &after);  // the peak is reached with both alive
      } else {
        getrusage(RUSAGE_SELF, &after);
      }
      if (dict) kb = std::int64_t(after.ru_maxrss) - before.ru_maxrss;
    }
    (void)!write(fds[1], &kb, sizeof kb);
    _exit(0);
  }
  close(fds[1]);
  std::int64_t kb = -1;
  const ssize_t got = read(fds[0], &kb, sizeof kb);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got != sizeof kb || kb < 0) return std::nullopt;
  return double(kb) * 1024.0;
}

void run(benchmark::State& state, bool inflate) {
  countLogEntries();
  const auto path = projectFile(int(state.range(0)));
  if (!path) {
    state.SkipWithError("no project file");
    return;
  }
  const double fileBytes = double(fs::file_size(*path));
  if (auto peak = peakIncrease(*path, inflate)) {
    state.counters["peak_MB"] = *peak / 1e6;
    state.counters["peak_x_file"] = *peak / fileBytes;
  }
  logEntries = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!openProject(*path, inflate, seconds)) {
      state.SkipWithError("the reader returned no dictionary");
      return;
    }
  }
  state.counters["file_MB"] = fileBytes / 1e6;
  state.counters["log_entries"] = double(logEntries) / double(state.iterations());
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fileBytes));
}

// The open and the read alone, taken in turn in every iteration, so that both meet the same
// machine: the open's time per iteration, and the ratio of the two totals (open_x_read), with
// and without letting go (held_open_x_read).
void BM_OpenOverRead(benchmark::State& state) {
  countLogEntries();
  const auto path = projectFile(int(state.range(0)));
  if (!path) {
    state.SkipWithError("no project file");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double read = 0, open = 0, heldRead = 0, heldOpen = 0;
  for (auto _ : state) {
    double seconds = 0;
    auto start = Clock::now();
    const bool readOk = openProject(*path, false, seconds);
    read += std::chrono::duration<double>(Clock::now() - start).count();
    heldRead += seconds;
    start = Clock::now();
    const bool openOk = openProject(*path, true, seconds);
    const double openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    open += openSeconds;
    heldOpen += seconds;
    if (!readOk || !openOk) {
      state.SkipWithError("the reader returned no dictionary");
      return;
    }
    state.SetIterationTime(openSeconds);
  }
  state.counters["open_x_read"] = open / read;
  state.counters["held_open_x_read"] = heldOpen / heldRead;
}

// Read, inflate and tear down: what one open-file run spends in the model.
void BM_OpenProject(benchmark::State& state) { run(state, true); }
// Read and tear down the dictionary alone: the reference for BM_OpenProject.
void BM_ReadOnly(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_ReadOnly)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenOverRead)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
