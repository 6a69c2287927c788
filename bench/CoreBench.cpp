// Speed of the slimming core against a plain copy of the same bytes.
//
//   [SLIMORA_KERNEL=<name>] core_bench [--benchmark_filter=...]
//                                      [--benchmark_repetitions=N]
//
// Prints Google Benchmark's table, then each case's speed as a ratio of
// BM_Memcpy (and BM_LoadSlimSave as a ratio of BM_ReadWrite) from the same
// run, medians where the cases were repeated. The public functions run the
// active kernel (SLIMORA_KERNEL forces one); BM_Kernel/<name>/... run each
// kernel of the table that this machine supports, as the public functions
// call it.
#include <benchmark/benchmark.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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
#include <vector>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/Encoding.h"
#include "core/Iso2022JpText.h"
#include "core/Kernels.h"
#include "core/Slimming.h"
#include "core/SpaceRuns.h"
#include "core/WrittenString.h"
#include "tests/KernelEnvironment.h"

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

// The sample page in another encoding, through glibc's converter, cut to
// kTextSize where a character ends (`begins` tells the bytes that begin one).
std::string Converted(const char* encoding, bool (*begins)(unsigned char)) {
  std::string in = LfText();
  std::string out(in.size() * 2, '\0');
  iconv_t convert = ::iconv_open(encoding, "CP932");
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
  while (!begins(static_cast<unsigned char>(out.back()))) out.pop_back();
  out.pop_back();
  return out;
}

// The sample page in UTF-8.
const std::string& Utf8Text() {
  static const std::string text =
      Converted("UTF-8", [](unsigned char byte) { return byte < 0x80 || byte >= 0xC0; });
  return text;
}

// The sample page in EUC-JP, undeclared: detection reads its first 64 KiB
// in both double-byte readings.
const std::string& EucJpText() {
  static const std::string text =
      Converted("EUC-JP-MS", [](unsigned char byte) { return byte < 0x80; });
  return text;
}

// Detection reads no more than the first kDetectLength bytes of a page;
// a Shift_JIS or EUC-JP page fails the UTF-8 check at its first Japanese
// character and is then read in both double-byte readings.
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
BENCHMARK_CAPTURE(BM_DetectEncoding, EucJp, &EucJpText, TextEncoding::EucJp)
    ->Unit(benchmark::kMillisecond);

// The sample page in ISO-2022-JP, cut after its last line break, where the
// converter is back in ASCII.
const std::string& Iso2022JpText() {
  static const std::string text =
      Converted("ISO-2022-JP", [](unsigned char byte) { return byte == '\n'; }) + "\n";
  return text;
}

// ISO-2022-JP's own rules, unit by unit through the reader with no kernel:
// for scale beside the Shift_JIS cases above on the same page.
void BM_Iso2022JpRemoveSpaceRuns(benchmark::State& state, SlimmingStrength strength) {
  const std::string& text = Iso2022JpText();
  std::size_t kept = 0;
  for (auto _ : state) {
    const std::string slimmed = iso2022jp::RemoveSpaceRuns(text, strength);
    kept = slimmed.size();
    benchmark::DoNotOptimize(slimmed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["kept%"] = 100.0 * static_cast<double>(kept) / static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_Iso2022JpRemoveSpaceRuns, Harsh, SlimmingStrength::Harsh);
BENCHMARK_CAPTURE(BM_Iso2022JpRemoveSpaceRuns, Normal, SlimmingStrength::Normal);

void BM_Iso2022JpNormalizeLineBreaks(benchmark::State& state) {
  const std::string& text = Iso2022JpText();
  for (auto _ : state) {
    state.PauseTiming();
    std::string input = text;
    state.ResumeTiming();
    std::string result = iso2022jp::NormalizeLineBreaks(std::move(input));
    benchmark::DoNotOptimize(result.data());
    state.PauseTiming();
    result = std::string();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Iso2022JpNormalizeLineBreaks);

BENCHMARK_CAPTURE(BM_DetectEncoding, Iso2022Jp, &Iso2022JpText, TextEncoding::Iso2022Jp)
    ->Unit(benchmark::kMillisecond);

// The deletion as a plain loop over the bytes, for scale: what the portable
// kernel has to beat.
std::size_t PlainLoopSlim(const unsigned char* in, std::size_t n, std::size_t k, unsigned char* out,
                          const bool* leadMember) {
  std::size_t o = 0;
  std::size_t run = 0;      // spaces of the current run, counted towards k
  std::size_t leadRun = 0;  // lead bytes right before the byte
  for (std::size_t p = 0; p < n; ++p) {
    const unsigned char byte = in[p];
    out[o++] = byte;
    if (byte == ' ') {
      // A refused first space stays and is not counted.
      if ((run != 0 || leadRun % 2 == 0) && ++run == k) {
        o -= k;
        run = 0;
      }
      leadRun = 0;
    } else {
      run = 0;
      leadRun = leadMember[byte] ? leadRun + 1 : 0;
    }
  }
  return o;
}

void BM_PlainLoop(benchmark::State& state, std::size_t k) {
  const std::string& text = LfText();
  std::string out(text.size(), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t kept = PlainLoopSlim(
      in, text.size(), k, reinterpret_cast<unsigned char*>(out.data()), kShiftJis.Members());
  if (out.substr(0, kept) !=
      RemoveSpaceRuns(text, k == 2 ? SlimmingStrength::Harsh : SlimmingStrength::Normal,
                      kShiftJis)) {
    state.SkipWithError("the plain loop disagrees with RemoveSpaceRuns");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainLoopSlim(
        in, text.size(), k, reinterpret_cast<unsigned char*>(out.data()), kShiftJis.Members()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_PlainLoop, Harsh, 2);
BENCHMARK_CAPTURE(BM_PlainLoop, Normal, 3);

// One kernel's deletion, into a string made as RemoveSpaceRuns makes it.
void BM_KernelSlim(benchmark::State& state, const detail::Kernel* kernel, std::size_t k) {
  const std::string& text = LfText();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (auto _ : state) {
    const std::string slimmed = detail::WrittenString(text.size(), [&](char* bytes) noexcept {
      return kernel->slim(in, text.size(), k, reinterpret_cast<unsigned char*>(bytes),
                          kShiftJis.Members(), true);
    });
    benchmark::DoNotOptimize(slimmed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One kernel's two line-break passes, the second into a string made as
// NormalizeLineBreaks makes it; the CR LF text has no lone break and takes
// only the first.
void BM_KernelLineBreaks(benchmark::State& state, const detail::Kernel* kernel,
                         const std::string& (*source)()) {
  const std::string& text = source();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const detail::LineBreakLeads leads = detail::LineBreakLeadsOf(kShiftJis);
  for (auto _ : state) {
    const detail::LoneBreaks lone = kernel->countLone(in, text.size(), leads);
    if (lone.count == 0) {
      benchmark::DoNotOptimize(lone.count);
      continue;
    }
    const std::size_t size = text.size() + lone.count;
    const std::string result = detail::WrittenString(size, [&](char* bytes) noexcept {
      kernel->writeNormalized(in, text.size(), leads, lone,
                              reinterpret_cast<unsigned char*>(bytes));
      return size;
    });
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The four cases of every kernel that this machine runs, under
// BM_Kernel/<name>/<case>.
void RegisterKernelCases() {
  for (const detail::Kernel* kernel : detail::KernelTable()) {
    if (!detail::DetectedCpuFeatures().Includes(kernel->needs)) continue;
    const std::string prefix = std::string("BM_Kernel/") + kernel->name + "/";
    benchmark::RegisterBenchmark((prefix + "Harsh").c_str(), BM_KernelSlim, kernel, 2);
    benchmark::RegisterBenchmark((prefix + "Normal").c_str(), BM_KernelSlim, kernel, 3);
    benchmark::RegisterBenchmark((prefix + "LF").c_str(), BM_KernelLineBreaks, kernel, &LfText);
    benchmark::RegisterBenchmark((prefix + "CRLF").c_str(), BM_KernelLineBreaks, kernel, &CrLfText);
  }
}

// The sample page with CR LF line breaks, as a load leaves it, and a few
// elements whose spaces a browser shows or a script sees: four pre elements
// of indented code and four scripts, each about 40 KB, spread through it.
const std::string& PageWithPreAndScript() {
  static const std::string text = [] {
    std::string block;
    while (block.size() < 40000)
      block += "    if (a  &&  b) {\r\n        call(\"x  y\");\r\n    }\r\n";
    const std::string& page = CrLfText();
    std::string out;
    const std::size_t step = page.size() / 8;
    std::size_t from = 0;
    for (int i = 0; i < 8; ++i) {
      const std::size_t to = page.find("\r\n", from + step) + 2;
      out.append(page, from, to - from);
      out += i % 2 == 0 ? "<pre>\r\n" + block + "</pre>\r\n"
                        : "<script>\r\n" + block + "</script>\r\n";
      from = to;
    }
    out.append(page, from);
    return out;
  }();
  return text;
}

// SlimText as the command line runs it (line breaks normalised), with the
// spaces that HTML shows kept or not, on that page.
void BM_SlimText(benchmark::State& state, SlimmingStrength strength, bool keepHtml) {
  const std::string& text = PageWithPreAndScript();
  SlimmingOptions options;
  options.strength = strength;
  options.keepHtmlSpaces = keepHtml;
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string slimmed = text;
    state.ResumeTiming();
    SlimText(slimmed, TextEncoding::ShiftJis, options);
    kept = slimmed.size();
    benchmark::DoNotOptimize(slimmed.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["kept%"] = 100.0 * static_cast<double>(kept) / static_cast<double>(text.size());
}
BENCHMARK_CAPTURE(BM_SlimText, Plain / Harsh, SlimmingStrength::Harsh, false);
BENCHMARK_CAPTURE(BM_SlimText, KeepHtml / Harsh, SlimmingStrength::Harsh, true);
BENCHMARK_CAPTURE(BM_SlimText, Plain / Normal, SlimmingStrength::Normal, false);
BENCHMARK_CAPTURE(BM_SlimText, KeepHtml / Normal, SlimmingStrength::Normal, true);

#if defined(__x86_64__)
// The least that any scan costs which reads a page's tags one at a time, as
// keeping the spaces HTML shows does: a tag's name decides where raw text
// and kept elements begin, and the open elements decide which end tags
// close a pre around which they were opened. The floor finds every `<` in
// 64-byte blocks and reads the byte after it (Visit); Stack also pushes the
// start tags' first two letters and pops them at their end tags, the least
// an element stack does. Neither decides anything the real scan must, so
// both are well below what it can reach: figures to set beside
// BM_SlimText/Plain, not to slim with.
[[gnu::target("avx2")]] void BM_TagFloor(benchmark::State& state, bool stack) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  const std::string& text = PageWithPreAndScript();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t blocks = (text.size() - 4) / 64;
  const __m256i lt = _mm256_set1_epi8('<');
  std::vector<unsigned> names(1 << 12);
  for (auto _ : state) {
    std::size_t sum = 0;
    std::size_t depth = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
      const unsigned char* at = bytes + 64 * block;
      const auto low = static_cast<unsigned>(_mm256_movemask_epi8(
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), lt)));
      const auto high = static_cast<unsigned>(_mm256_movemask_epi8(
          _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), lt)));
      for (std::uint64_t hits = low | (std::uint64_t{high} << 32); hits != 0; hits &= hits - 1) {
        const unsigned char* tag = at + __builtin_ctzll(hits);
        if (!stack) {
          sum += tag[1];
          continue;
        }
        const bool end = tag[1] == '/';
        const unsigned name = (tag[1 + end] | (tag[2 + end] << 8)) | 0x2020u;
        if (!end) {
          names[depth++ & (names.size() - 1)] = name;
        } else if (depth > 0 && names[(depth - 1) & (names.size() - 1)] == name) {
          --depth;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(depth);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_TagFloor, Visit, false);
BENCHMARK_CAPTURE(BM_TagFloor, Stack, true);
#endif

// A 100 MB file in a folder of its own, removed at exit. The folder goes
// with the static that holds it, so that nothing refers to a name already
// destroyed at the end.
class LargeFileFolder {
 public:
  LargeFileFolder()
      : folder_(std::filesystem::temp_directory_path() /
                ("slimora-bench-" + std::to_string(::getpid()))),
        file_((folder_ / "large.html").string()) {
    std::filesystem::create_directories(folder_);
    std::ofstream(file_, std::ios::binary) << SampleHtml(kFileSize);
  }
  LargeFileFolder(const LargeFileFolder&) = delete;
  LargeFileFolder& operator=(const LargeFileFolder&) = delete;
  ~LargeFileFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& File() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::string file_;
};

const std::string& LargeFile() {
  static const LargeFileFolder large;
  return large.File();
}

void BM_ReadWrite(benchmark::State& state) {
  const std::string& file = LargeFile();
  for (auto _ : state) {
    StringHolder holder;
    DocumentText document(holder, TextEncoding::ShiftJis);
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
    DocumentText document(holder, TextEncoding::ShiftJis);
    document.LoadDocument(file);
    SlimDocument(document, SlimmingStrength::Normal);
    document.SaveDocument(file + ".out");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_LoadSlimSave)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The console table, plus the speeds of the run noted for the ratios: the
// median where a case was repeated, else its one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") medians_[name] = found->second.value;
      } else {
        speeds_[name] = found->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    const double memcpy = Speed("BM_Memcpy");
    if (memcpy > 0) {
      std::printf("\nSpeed as a multiple of BM_Memcpy's (%.1f GB/s), same run%s:\n", memcpy / 1e9,
                  medians_.empty() ? "" : ", medians");
      for (const char* name :
           {"BM_RemoveSpaceRuns/Harsh", "BM_RemoveSpaceRuns/Normal", "BM_NormalizeLineBreaks/LF",
            "BM_NormalizeLineBreaks/CRLF", "BM_DetectEncoding/Utf8", "BM_DetectEncoding/ShiftJis",
            "BM_DetectEncoding/EucJp", "BM_PlainLoop/Harsh", "BM_PlainLoop/Normal"}) {
        if (Speed(name) > 0) std::printf("  %-30s %6.3fx\n", name, Speed(name) / memcpy);
      }
      std::printf("\nEach kernel (the active one is \"%s\"), same multiples:\n",
                  detail::ActiveKernel().name);
      std::printf("  %-10s %8s %8s %8s %8s\n", "kernel", "Harsh", "Normal", "LF", "CRLF");
      for (const detail::Kernel* kernel : detail::KernelTable()) {
        const std::string prefix = std::string("BM_Kernel/") + kernel->name + "/";
        if (Speed(prefix + "Harsh") <= 0 && Speed(prefix + "LF") <= 0) continue;
        std::printf("  %-10s", kernel->name);
        for (const char* scan : {"Harsh", "Normal", "LF", "CRLF"}) {
          std::printf(" %7.3fx", Speed(prefix + scan) / memcpy);
        }
        std::printf("\n");
      }
    }
    for (const char* strength : {"Harsh", "Normal"}) {
      const double plain = Speed(std::string("BM_SlimText/Plain / ") + strength);
      const double keep = Speed(std::string("BM_SlimText/KeepHtml / ") + strength);
      if (plain > 0 && keep > 0) {
        std::printf("BM_SlimText/KeepHtml / %s takes %.2fx the time of BM_SlimText/Plain / %s\n",
                    strength, plain / keep, strength);
      }
    }
    for (const char* floor : {"BM_TagFloor/Visit", "BM_TagFloor/Stack"}) {
      const double plain = Speed("BM_SlimText/Plain / Harsh");
      if (plain > 0 && Speed(floor) > 0) {
        std::printf("%s alone takes %.2fx the time of BM_SlimText/Plain / Harsh\n", floor,
                    plain / Speed(floor));
      }
    }
    if (Speed("BM_LoadSlimSave") > 0 && Speed("BM_ReadWrite") > 0) {
      std::printf("BM_LoadSlimSave takes %.2fx the time of BM_ReadWrite\n",
                  Speed("BM_ReadWrite") / Speed("BM_LoadSlimSave"));
    }
  }

 private:
  double Speed(const std::string& name) const {
    for (const auto* speeds : {&medians_, &speeds_}) {
      const auto found = speeds->find(name);
      if (found != speeds->end()) return found->second;
    }
    return 0.0;
  }

  std::map<std::string, double> medians_;

 private:
  std::map<std::string, double> speeds_;
};

}  // namespace
}  // namespace slimora::bench

int main(int argc, char** argv) {
  slimora::testing::ForceKernelFromEnvironment();
  slimora::bench::RegisterKernelCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  slimora::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
