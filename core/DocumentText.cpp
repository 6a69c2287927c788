#include "core/DocumentText.h"

#include <cstring>

#include "core/Failures.h"
#include "core/FileAccess.h"
#include "core/TextScan.h"

namespace slimora {
namespace {

// Unit by unit, exactly as the line-break rules read; for lead-byte sets that
// hold CR or LF themselves. Calls `lone(pos)` for every lone CR or LF.
template <class OnLone>
void ForEachLoneBreakBytewise(const unsigned char* in, std::size_t n,
                              const LeadByteSet& leadBytes, OnLone&& lone) {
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

template <class OnLone>
void ForEachLoneBreak(const std::string& text, const LeadByteSet& leadBytes, OnLone&& lone) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  if (leadBytes.Contains(detail::kCr) || leadBytes.Contains(detail::kLf)) {
    ForEachLoneBreakBytewise(in, text.size(), leadBytes, lone);
  } else {
    detail::ForEachLoneBreak<detail::FastLanes>(in, text.size(), leadBytes, lone);
  }
}

}  // namespace

std::string NormalizeLineBreaks(std::string text, const LeadByteSet& leadBytes) {
  std::size_t lone = 0;
  ForEachLoneBreak(text, leadBytes, [&](std::size_t) { ++lone; });
  if (lone == 0) return text;

  return GuardMemory([&] {
    // One allocation of exactly the final size, filled stretch by stretch.
    std::string result(text.size() + lone, '\0');
    char* to = result.data();
    const char* const from = text.data();
    std::size_t copied = 0;
    // Stretches are mostly short lines: copied in blocks of 32 bytes that may
    // run past the stretch (what they write there is written again later),
    // as long as both buffers hold the whole last block.
    constexpr std::size_t kBlock = 32;
    const std::size_t roomyUntil = text.size() > kBlock ? text.size() - kBlock : 0;
    auto copy = [&](std::size_t length) {
      if (copied + length <= roomyUntil) {
        for (std::size_t done = 0; done < length; done += kBlock) {
          std::memcpy(to + done, from + copied + done, kBlock);
        }
      } else {
        std::memcpy(to, from + copied, length);
      }
      to += length;
    };
    ForEachLoneBreak(text, leadBytes, [&](std::size_t pos) {
      copy(pos - copied);
      *to++ = '\r';
      *to++ = '\n';
      copied = pos + 1;
    });
    copy(text.size() - copied);
    return result;
  });
}

std::string DocumentText::WholeText() const {
  return GuardMemory([&] { return holder_.HeldText(); });
}

std::size_t DocumentText::TextLength() const {
  return GuardMemory([&] { return holder_.HeldLength(); });
}

void DocumentText::ReplaceText(std::string text) {
  GuardMemory([&] {
    const std::string normalized = NormalizeLineBreaks(std::move(text), leadBytes_);
    if (holder_.HoldsText(normalized)) return;
    if (!holder_.StoreText(normalized.c_str())) throw EInvalidOperation();
  });
}

void DocumentText::LoadDocument(const std::string& fileName) {
  GuardMemory([&] {
    detail::ReadableFile file(fileName);
    holder_.SetRedraw(false);
    try {
      ReplaceText(file.ReadAll());
    } catch (...) {
      holder_.SetRedraw(true);
      throw;
    }
    holder_.SetRedraw(true);
  });
}

void DocumentText::SaveDocument(const std::string& fileName) {
  GuardMemory([&] {
    detail::ReplacementFile file(fileName);
    file.Write(WholeText());
    file.Commit();
  });
}

void DocumentText::WriteBackup(const std::string& fileName) {
  SaveDocument(BackupFileName(fileName));
}

std::string DocumentText::BackupFileName(const std::string& fileName) {
  return GuardMemory([&] { return fileName + ".BackUP"; });
}

}  // namespace slimora
