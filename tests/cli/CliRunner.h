// Runs the built slimora-cli in a folder of its own, with given standard
// input, and collects what it wrote and how it ended.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/TempFolder.h"

namespace slimora::testing {

struct CliResult {
  int exitCode = -1;       // -1: ended by a signal
  long peakKilobytes = 0;  // the most memory the program held
  std::string out;
  std::string err;
};

// The program runs in the Japanese locale, whose texts (the window's) the
// tests check, whatever the locale of the tests; `environment` holds
// NAME=VALUE settings added for it (another locale), or a NAME to unset;
// `fileSizeLimit`, when not 0, the largest file it may write. `beforeExec`
// runs in the child last, with the streams in place (to close one, drop
// privileges, set a limit); false from it ends the child with 123.
inline CliResult RunCli(const std::string& folder, const std::vector<std::string>& args,
                        const std::string& input = "",
                        const std::vector<std::string>& environment = {}, rlim_t fileSizeLimit = 0,
                        const std::function<bool()>& beforeExec = {}) {
  const TempFolder streams;
  const std::string stdinFile = streams / "stdin";
  const std::string stdoutFile = streams / "stdout";
  const std::string stderrFile = streams / "stderr";
  WriteFile(stdinFile, input);
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> argv;
    std::string program = SLIMORA_CLI;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int in = ::open(stdinFile.c_str(), O_RDONLY);
    const int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(120);
    ::unsetenv("LANGUAGE");
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    for (const std::string& setting : environment) {
      const auto equals = setting.find('=');
      if (equals == std::string::npos) {
        ::unsetenv(setting.c_str());
      } else {
        ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
      }
    }
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    if (fileSizeLimit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(122);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const int fd : {in, out, err}) {
      if (fd > 2) ::close(fd);
    }
    if (beforeExec && !beforeExec()) ::_exit(123);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  CliResult result;
  result.peakKilobytes = usage.ru_maxrss;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(stdoutFile);
  result.err = ReadFile(stderrFile);
  return result;
}

}  // namespace slimora::testing
