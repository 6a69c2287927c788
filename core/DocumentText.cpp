#include "core/DocumentText.h"

#include <cstring>
#include <system_error>
#include <thread>

#include "core/Failures.h"
#include "core/FileBytes.h"
#include "core/Iso2022JpText.h"
#include "core/Kernels.h"
#include "core/Utf16Text.h"
#include "core/WrittenString.h"
#include "core/files/ReadableFile.h"

namespace slimora {
namespace {

// Unit by unit (a lead byte takes the next byte with it, CR LF is one break),
// for lead-byte sets that hold CR or LF themselves, where the chunk scans do
// not apply. Calls `lone(pos)` for every lone CR or LF.
template <class OnLone>
void ForEachLoneBreakBytewise(const unsigned char* in, std::size_t n, const LeadByteSet& leadBytes,
                              OnLone&& lone) {
  for (std::size_t p = 0; p < n;) {
    if (in[p] == detail::kCr && p + 1 < n && in[p + 1] == detail::kLf) {
      p += 2;
    } else if (in[p] == detail::kLf || in[p] == detail::kCr) {
      lone(p++);
    } else {
      p += leadBytes.Contains(in[p]) ? 2 : 1;
    }
  }
}

std::string NormalizeBytewise(std::string text, const LeadByteSet& leadBytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t lone = 0;
  ForEachLoneBreakBytewise(in, text.size(), leadBytes, [&](std::size_t) { ++lone; });
  if (lone == 0) return text;

  std::string result(text.size() + lone, '\0');
  char* to = result.data();
  std::size_t copied = 0;
  ForEachLoneBreakBytewise(in, text.size(), leadBytes, [&](std::size_t pos) {
    std::memcpy(to, text.data() + copied, pos - copied);
    to += pos - copied;
    *to++ = '\r';
    *to++ = '\n';
    copied = pos + 1;
  });
  std::memcpy(to, text.data() + copied, text.size() - copied);
  return result;
}

// A loaded text at least this large has its line breaks normalised in two
// halves at once, where the machine has a core to spare: writing the result
// is mostly the system's page faults on its new memory, which two threads
// take in half the time.
constexpr std::size_t kNormalizedInHalves = std::size_t{4} << 20;

// NormalizeLineBreaks of a file's text, by its encoding's lead bytes (which
// hold neither CR nor LF). The halves meet right after an LF byte near the
// middle: whether that LF is a break, a lone one or the second byte of a
// character, the next byte begins a unit of its own, so each half scans as a
// text of its own would.
std::string NormalizeInHalves(std::string text, const LeadByteSet& leadBytes) {
  const std::size_t n = text.size();
  const void* lf = std::memchr(text.data() + n / 2, detail::kLf, n - n / 2);
  if (lf == nullptr || std::thread::hardware_concurrency() < 2) {
    return NormalizeLineBreaks(std::move(text), leadBytes);
  }
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t half = static_cast<const unsigned char*>(lf) - in + 1;
  const detail::Kernel& kernel = detail::ActiveKernel();
  const detail::LineBreakLeads leads = detail::LineBreakLeadsOf(leadBytes);
  const detail::LoneBreaks first = kernel.countLone(in, half, leads);
  const detail::LoneBreaks second = kernel.countLone(in + half, n - half, leads);
  if (first.count + second.count == 0) return text;

  return GuardMemory([&] {
    const std::size_t size = n + first.count + second.count;
    return detail::WrittenString(size, [&](char* bytes) noexcept {
      auto* out = reinterpret_cast<unsigned char*>(bytes);
      auto writeSecond = [&] {
        kernel.writeNormalized(in + half, n - half, leads, second, out + half + first.count);
      };
      std::thread other;
      try {
        other = std::thread(writeSecond);
      } catch (const std::system_error&) {
        writeSecond();  // no thread to be had: one half after the other
      }
      kernel.writeNormalized(in, half, leads, first, out);
      if (other.joinable()) other.join();
      return size;
    });
  });
}

// NormalizeLineBreaks of a file's text, a large one of a byte encoding in
// halves.
std::string NormalizeLoaded(std::string text, TextEncoding encoding) {
  const bool byLeadBytes = encoding == TextEncoding::ShiftJis || encoding == TextEncoding::Utf8 ||
                           encoding == TextEncoding::EucJp;
  if (!byLeadBytes || text.size() < kNormalizedInHalves) {
    return NormalizeLineBreaks(std::move(text), encoding);
  }
  const LeadByteSet& leadBytes = LeadBytesOf(encoding);
  if (leadBytes.Contains(detail::kCr) || leadBytes.Contains(detail::kLf)) {
    return NormalizeLineBreaks(std::move(text), leadBytes);
  }
  return NormalizeInHalves(std::move(text), leadBytes);
}

}  // namespace

std::string NormalizeLineBreaks(std::string text, const LeadByteSet& leadBytes) {
  if (leadBytes.Contains(detail::kCr) || leadBytes.Contains(detail::kLf)) {
    return GuardMemory([&] { return NormalizeBytewise(std::move(text), leadBytes); });
  }
  const detail::Kernel& kernel = detail::ActiveKernel();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const detail::LineBreakLeads leads = detail::LineBreakLeadsOf(leadBytes);
  const detail::LoneBreaks lone = kernel.countLone(in, text.size(), leads);
  if (lone.count == 0) return text;

  return GuardMemory([&] {
    // One allocation of exactly the final size, filled in one pass.
    const std::size_t size = text.size() + lone.count;
    return detail::WrittenString(size, [&](char* bytes) noexcept {
      kernel.writeNormalized(in, text.size(), leads, lone, reinterpret_cast<unsigned char*>(bytes));
      return size;
    });
  });
}

// The one place where an encoding picks its rule for line breaks.
std::string NormalizeLineBreaks(std::string text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      return detail::NormalizeUtf16LineBreaks(std::move(text), detail::ByteOrderOf(encoding));
    case TextEncoding::Iso2022Jp:
      return iso2022jp::NormalizeLineBreaks(std::move(text));
    case TextEncoding::ShiftJis:
    case TextEncoding::Utf8:
    case TextEncoding::EucJp:
      break;
  }
  return NormalizeLineBreaks(std::move(text), LeadBytesOf(encoding));
}

std::string DocumentText::WholeText() const {
  return GuardMemory([&] { return holder_.HeldText(); });
}

std::size_t DocumentText::TextLength() const {
  return GuardMemory([&] { return holder_.HeldLength(); });
}

void DocumentText::ReplaceText(std::string text) {
  GuardMemory([&] {
    std::string normalized = NormalizeLineBreaks(std::move(text), Encoding());
    if (holder_.Holds(normalized, std::nullopt)) return;
    if (!holder_.Store(std::move(normalized), std::nullopt, TextHolder::Storing::kReplacement)) {
      throw EInvalidOperation();
    }
  });
}

TextEncoding DocumentText::LoadDocument(const std::string& fileName) {
  return GuardMemory([&] {
    detail::ReadableFile file(fileName);
    holder_.SetRedraw(false);
    TextEncoding encoding = TextEncoding::ShiftJis;
    try {
      // A UTF-16 text holds NUL bytes and ends at its first U+0000 unit
      // instead: the first bytes as they are tell which end to read to.
      std::string bytes = file.ReadAll(
          holder_.Capacity(), nullptr, kDetectLength + 1,
          [](std::string_view head) { return detail::NulUnitOf(DetectEncoding(head)); });
      // From the bytes as read, those before the text's end, where the holder
      // would cut the text: normalising first could change what a
      // declaration or the UTF-8 rule sees.
      encoding = DetectEncoding(bytes);
      std::string normalized = NormalizeLoaded(std::move(bytes), encoding);
      // The same bytes in the same encoding are not stored again, unless the
      // holder's history must start anew.
      if ((holder_.KeepsHistory() || !holder_.Holds(normalized, encoding)) &&
          !holder_.Store(std::move(normalized), encoding, TextHolder::Storing::kLoad)) {
        throw EInvalidOperation();
      }
    } catch (...) {
      holder_.SetRedraw(true);
      throw;
    }
    holder_.SetRedraw(true);
    return encoding;
  });
}

void DocumentText::UseWholeText(const std::function<void(std::string_view)>& use) const {
  std::string copy;
  const std::string_view bytes = GuardMemory([&] {
    if (const std::optional<std::string_view> held = holder_.HeldBytes()) return *held;
    copy = holder_.HeldText();
    return std::string_view(copy);
  });
  use(bytes);
}

void DocumentText::SaveDocument(const std::string& fileName) {
  UseWholeText([&](std::string_view bytes) { SaveFileBytes(fileName, bytes); });
}

void DocumentText::WriteBackup(const std::string& fileName) {
  UseWholeText([&](std::string_view bytes) { SaveBackupBytes(fileName, bytes); });
}

std::string DocumentText::BackupFileName(const std::string& fileName) {
  return fileName + ".BackUP";
}

}  // namespace slimora
