// Peak memory of one load, slimming and save of a 100 MB file through the
// core, as a multiple of the file's size.
//
//   peak_memory [size in MB]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/SampleHtml.h"
#include "core/DocumentText.h"
#include "core/SpaceRuns.h"

namespace {

long PeakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace slimora;
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const auto folder =
      std::filesystem::temp_directory_path() / ("slimora-peak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "large.html").string();
  {
    // Written line by line, so that making the file adds nothing to the peak.
    std::ofstream out(file, std::ios::binary);
    std::mt19937 random(932);
    std::string line;
    for (std::size_t written = 0; written < (megabytes << 20); written += line.size()) {
      line.clear();
      bench::AppendLine(random, line);
      out << line;
    }
  }
  const auto size = static_cast<double>(std::filesystem::file_size(file));
  const long baseline = PeakKilobytes();

  bench::StringHolder holder;
  DocumentText document(holder, TextEncoding::ShiftJis);
  document.LoadDocument(file);
  document.WriteBackup(file);
  const SlimmingResult slimmed = SlimDocument(document, SlimmingStrength::Normal);
  document.SaveDocument(file + ".out");

  const double peak = static_cast<double>(PeakKilobytes() - baseline) * 1024.0;
  std::printf("file %.1f MB, slimmed to %.1f MB: peak memory %.1f MB = %.2fx the file size\n",
              size / 1048576.0, slimmed.after / 1048576.0, peak / 1048576.0, peak / size);
  std::filesystem::remove_all(folder);
  return 0;
}
