// Speed of the slimming core against a plain copy of the same bytes.
//
//   core_bench [--benchmark_filter=...]
//
// Prints Google Benchmark's table, then each case's speed as a ratio of
// BM_Memcpy (and BM_LoadSlimSave as a ratio of BM_ReadWrite) from the same run.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/SlimKernels.h"
#include "core/SpaceRuns.h"
#include "core/TextScan.h"
#include "core/WrittenString.h"

// Counts heap allocations, so that the cases can show where none happen.
namespace {
std::atomic<long> allocations{0};
}
// These pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace slimora::bench {
namespace {

constexpr std::size_t kTextSize = 10 << 20;
constexpr std::size_t kFileSize = 100 << 20;

const LeadByteSet kShiftJis = LeadByteSet::CodePage932();

const std::string& LfText() {
  static const std::string text = SampleHtml(kTextSize);
  return text;
}

const std::string& CrLfText() {
  static const std::string text = NormalizeLineBreaks(LfText(), kShiftJis);
  return text;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = LfText();
  std::string buffer(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(buffer.data(), text.data(), text.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Memcpy);

void BM_RemoveSpaceRuns(benchmark::State& state, SlimmingStrength strength) {
  const std::string& text = LfText();
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::string slimmed = RemoveSpaceRuns(text, strength, kShiftJis);
    kept = slimmed.size();
    benchmark::DoNotOptimize(slimmed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["kept%"] = 100.0 * static_cast<double>(kept) / static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_RemoveSpaceRuns, Harsh, SlimmingStrength::Harsh);
BENCHMARK_CAPTURE(BM_RemoveSpaceRuns, Normal, SlimmingStrength::Normal);

void BM_NormalizeLineBreaks(benchmark::State& state, const std::string& (*source)()) {
  const std::string& text = source();
  long allocated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = text;  // the function takes its text by value
    const long before = allocations.load();
    state.ResumeTiming();
    std::string result = NormalizeLineBreaks(std::move(input), kShiftJis);
    benchmark::DoNotOptimize(result.data());
    state.PauseTiming();
    allocated += allocations.load() - before;
    result = std::string();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["allocs/op"] =
      benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_NormalizeLineBreaks, LF, &LfText);
BENCHMARK_CAPTURE(BM_NormalizeLineBreaks, CRLF, &CrLfText);

// The sample page in UTF-8, through glibc's converter.
const std::string& Utf8Text() {
  static const std::string text = [] {
    std::string in = LfText();
    std::string out(in.size() * 2, '\0');
    iconv_t convert = ::iconv_open("UTF-8", "CP932");
    char* from = in.data();
    char* to = out.data();
    std::size_t left = in.size(), room = out.size();
    if (convert == reinterpret_cast<iconv_t>(-1) ||
        ::iconv(convert, &from, &left, &to, &room) == static_cast<std::size_t>(-1)) {
      std::abort();
    }
    ::iconv_close(convert);
    out.resize(out.size() - room);
    out.resize(kTextSize);
    // Cut where a character ends.
    while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80 ||
           static_cast<unsigned char>(out.back()) >= 0xC0) {
      out.pop_back();
    }
    return out;
  }();
  return text;
}

// Detection reads every byte of a UTF-8 page; a Shift_JIS page fails the
// UTF-8 check at its first Japanese character.
void BM_DetectEncoding(benchmark::State& state, const std::string& (*source)(),
                       TextEncoding expected) {
  const std::string& text = source();
  if (DetectEncoding(text) != expected) {
    state.SkipWithError("detected another encoding");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(DetectEncoding(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_DetectEncoding, Utf8, &Utf8Text, TextEncoding::Utf8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DetectEncoding, ShiftJis, &LfText, TextEncoding::ShiftJis)
    ->Unit(benchmark::kMillisecond);
#if defined(__x86_64__)
// The forms that a machine without AVX2 runs, called as RemoveSpaceRuns and
// NormalizeLineBreaks call the fastest one: the SSSE3 slimming and the SSE2
// line breaks.
void BM_RemoveSpaceRunsSsse3(benchmark::State& state, SlimmingStrength strength) {
  if (!detail::HaveSsse3()) {
    state.SkipWithError("the processor has no SSSE3");
    return;
  }
  const std::string& text = LfText();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t k = SpacePattern(strength).size();
  for (auto _ : state) {
    const std::string slimmed = detail::WrittenString(text.size(), [&](char* bytes) noexcept {
      return detail::SlimSsse3(in, text.size(), k, reinterpret_cast<unsigned char*>(bytes),
                               kShiftJis.Members(), true);
    });
    benchmark::DoNotOptimize(slimmed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_RemoveSpaceRunsSsse3, Harsh, SlimmingStrength::Harsh);
BENCHMARK_CAPTURE(BM_RemoveSpaceRunsSsse3, Normal, SlimmingStrength::Normal);

void BM_NormalizeLineBreaksSse2(benchmark::State& state) {
  using Scan = detail::LineBreakScan<detail::Sse2Lanes>;
  const std::string& text = LfText();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const detail::LineBreakLeads leads = detail::LineBreakLeadsOf(kShiftJis);
  for (auto _ : state) {
    const detail::LoneBreaks lone = Scan::CountLone(in, text.size(), leads);
    const std::size_t size = text.size() + lone.count;
    const std::string result = detail::WrittenString(size, [&](char* bytes) noexcept {
      Scan::WriteNormalized(in, text.size(), leads, lone, reinterpret_cast<unsigned char*>(bytes));
      return size;
    });
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NormalizeLineBreaksSse2);
#endif

// A 100 MB file in a folder of its own, removed at exit.
const std::string& LargeFile() {
  static const std::string path = [] {
    const auto folder =
        std::filesystem::temp_directory_path() / ("slimora-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(std::filesystem::path(LargeFile()).parent_path(), ignored);
    });
    std::string file = (folder / "large.html").string();
    std::ofstream(file, std::ios::binary) << SampleHtml(kFileSize);
    return file;
  }();
  return path;
}

void BM_ReadWrite(benchmark::State& state) {
  const std::string& file = LargeFile();
  for (auto _ : state) {
    StringHolder holder;
    DocumentText document(holder, kShiftJis);
    document.LoadDocument(file);
    document.SaveDocument(file + ".out");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
// Both file cases wait on the disk (the save flushes to it), which CPU time
// leaves out: they are timed by the clock on the wall.
BENCHMARK(BM_ReadWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_LoadSlimSave(benchmark::State& state) {
  const std::string& file = LargeFile();
  for (auto _ : state) {
    StringHolder holder;
    DocumentText document(holder, kShiftJis);
    document.LoadDocument(file);
    SlimDocument(document, SlimmingStrength::Normal, kShiftJis);
    document.SaveDocument(file + ".out");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_LoadSlimSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The console table, plus the speeds of the run noted for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found != run.counters.end()) speeds_[run.run_name.function_name] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    auto speed = [&](const char* name) {
      const auto found = speeds_.find(name);
      return found == speeds_.end() ? 0.0 : found->second;
    };
    const double memcpy = speed("BM_Memcpy");
    std::printf("\nSpeed as a multiple of BM_Memcpy's, same run:\n");
    for (const auto& [name, bytesPerSecond] : speeds_) {
      const bool slimming = name.rfind("BM_RemoveSpaceRuns", 0) == 0 ||
                            name.rfind("BM_NormalizeLineBreaks", 0) == 0 ||
                            name.rfind("BM_DetectEncoding", 0) == 0;
      if (slimming && memcpy > 0) {
        std::printf("  %-30s %6.3fx\n", name.c_str(), bytesPerSecond / memcpy);
      }
    }
    if (speed("BM_LoadSlimSave") > 0 && speed("BM_ReadWrite") > 0) {
      std::printf("BM_LoadSlimSave takes %.2fx the time of BM_ReadWrite\n",
                  speed("BM_ReadWrite") / speed("BM_LoadSlimSave"));
    }
  }

 private:
  std::map<std::string, double> speeds_;
};

}  // namespace
}  // namespace slimora::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  slimora::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
