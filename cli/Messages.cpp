#include "cli/Messages.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "core/FileBytes.h"
#include "core/SpaceRuns.h"

namespace slimora::cli {
namespace {

constexpr const char* kDomain = "slimora-cli";

// The catalogs lie beside the program: bin/../share/locale as it is
// installed under any prefix and as the build tree lays it out, so that a
// program finds its own catalogs and not those of another installed copy.
// Where there is no such folder (a program copied elsewhere), the folder it
// was built to be installed in.
std::string CatalogFolder() {
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
  if (length > 0 && static_cast<std::size_t>(length) < program.size()) {
    program.resize(static_cast<std::size_t>(length));
    std::string folder = program.substr(0, program.rfind('/') + 1) + SLIMORA_LOCALEDIR_FROM_BINDIR;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return folder;
  }
  return SLIMORA_LOCALEDIR;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void UseLocale() {
  std::setlocale(LC_ALL, "");
  ::bindtextdomain(kDomain, CatalogFolder().c_str());
  ::textdomain(kDomain);
}

const char* Tr(const char* english) { return ::gettext(english); }

const char* TrPlural(const char* one, const char* many, unsigned long count) {
  return ::ngettext(one, many, count);
}

std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string text;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      text += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      text += '%';
      ++i;
      continue;
    }
    std::size_t index = next;
    std::size_t letter = i + 1;
    std::size_t digits = letter;
    std::size_t number = 0;
    while (digits < format.size() && IsDigit(format[digits]) && number < args.size() + 1) {
      number = number * 10 + static_cast<std::size_t>(format[digits++] - '0');
    }
    if (digits > letter && digits < format.size() && format[digits] == '$') {
      index = number - 1;  // %0$s: past every argument
      letter = digits + 1;
    }
    // msgfmt has checked every catalog's directives against the source's:
    // anything else is shown as written.
    if (letter < format.size() && format[letter] == 's' && index < args.size()) {
      text += *(args.begin() + index);
      next = index + 1;
      i = letter;
    } else {
      text += format[i];
    }
  }
  return text;
}

std::string FailureText(const Exception& failure) {
  if (const auto* nul = dynamic_cast<const ENulUnitError*>(&failure)) {
    return Format(Tr("file %s contains a U+0000 character"), {nul->FileName()});
  }
  if (const auto* nul = dynamic_cast<const ENulByteError*>(&failure)) {
    return Format(Tr("file %s contains a NUL byte"), {nul->FileName()});
  }
  if (const auto* open = dynamic_cast<const EFOpenError*>(&failure)) {
    return Format(Tr("cannot open file %s"), {open->FileName()});
  }
  if (const auto* create = dynamic_cast<const EFCreateError*>(&failure)) {
    return Format(Tr("cannot create file %s"), {create->FileName()});
  }
  if (dynamic_cast<const EWriteError*>(&failure) != nullptr) return Tr("write error");
  if (dynamic_cast<const EInvalidOperation*>(&failure) != nullptr) {
    return Tr("the text is larger than the program can hold");
  }
  if (dynamic_cast<const EOutOfMemory*>(&failure) != nullptr) return Tr("out of memory");
  return failure.Message();
}

std::string ReasonText(int reason) {
  if (reason == 0) return {};
  char buffer[256];
  // The GNU form, which returns the text (in the buffer or its own).
  return ::strerror_r(reason, buffer, sizeof buffer);
}

std::string SavingsText(std::int32_t before, std::int32_t after) {
  const Savings savings = SavingsOf(before, after);
  const std::string amount = std::to_string(savings.amount);
  const auto count = static_cast<unsigned long>(std::llabs(savings.amount));
  switch (savings.unit) {
    case Savings::Unit::Nothing:
      break;
    case Savings::Unit::Bytes:
      return Format(TrPlural("slimmed by %s byte.", "slimmed by %s bytes.", count), {amount});
    case Savings::Unit::Kilobytes:
      return Format(Tr("slimmed by %s KB."), {amount});
  }
  return Tr("as slim as Slimora makes it!");
}

}  // namespace slimora::cli
