// The encodings a document can be read in. The text stays a byte string in
// every one of them; the encoding decides how the pane shows the bytes, how
// typed characters become bytes, and which bytes begin a double-byte
// character, which line-break normalisation and space-run removal must keep
// whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/LeadByteSet.h"

namespace slimora {

enum class TextEncoding {
  ShiftJis,  // code page 932, the default
  Utf8,
  EucJp,      // with the NEC and IBM rows (EUC-JP-MS)
  Iso2022Jp,  // escape sequences between ASCII, JIS X 0201 and JIS X 0208
  Utf16Le,    // 16-bit units, low byte first
  Utf16Be,    // 16-bit units, high byte first
};

// Every encoding, in the order the pane's menu lists them.
inline constexpr TextEncoding kTextEncodings[] = {TextEncoding::ShiftJis, TextEncoding::Utf8,
                                                  TextEncoding::EucJp,    TextEncoding::Iso2022Jp,
                                                  TextEncoding::Utf16Le,  TextEncoding::Utf16Be};

// How an encoding's bytes are cut into units, each a character or bytes that
// are none: by its lead bytes (LeadBytesOf), each of which takes the byte
// after it, or by the UTF-8 sequence rule (core/Utf8.h). Whoever cuts text
// into units asks here, so that an encoding that neither describes gets its
// rule in this one place.
enum class UnitRule {
  kLeadBytes,      // Shift_JIS, EUC-JP
  kUtf8Sequences,  // UTF-8
};

constexpr UnitRule UnitRuleOf(TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? UnitRule::kUtf8Sequences : UnitRule::kLeadBytes;
}

// The lead bytes of an encoding: 0x81-0x9F and 0xE0-0xFC for Shift_JIS, none
// for UTF-8, 0x8E and 0xA1-0xFE for EUC-JP (0x8F is left out, so that the two
// bytes after it pair up as one character); none for the encodings that are
// not cut by lead bytes at all, whose rules the core keys by the encoding.
const LeadByteSet& LeadBytesOf(TextEncoding encoding);

// Where the text of a file's bytes ends, as a load cuts it: at the first NUL
// byte, or in UTF-16 at the first U+0000 unit (two NUL bytes at an even
// offset); the size when there is none. A document text holds no such end.
std::size_t TextEnd(std::string_view bytes, TextEncoding encoding);

// How far into a file a declared charset counts, as browsers look for it.
inline constexpr std::size_t kPrescanLength = 1024;

// How far into a file its content counts for the encoding when nothing is
// declared: 64 KiB, enough for thousands of characters, and the same bound
// for the window and for the command line's piece-by-piece path, which
// holds that much before its first piece.
inline constexpr std::size_t kDetectLength = 64 * 1024;

// The encoding of a file's bytes, before line breaks are normalised: a
// byte-order mark (UTF-8, or UTF-16 FF FE little-endian and FE FF
// big-endian), else a charset declared in the first kPrescanLength bytes
// (meta charset, http-equiv Content-Type or an XML declaration), else UTF-16
// where the first bytes leave no doubt (the first 16 units are each an ASCII
// character with a NUL as its other byte, in one byte order), else by the
// content of the first kDetectLength bytes: UTF-8 for a valid UTF-8 text with
// at least one multi-byte character; ISO-2022-JP for bytes below 0x80 alone
// with an escape sequence into JIS X 0208, Roman or katakana; EUC-JP where
// that reading holds fewer invalid sequences and clearly more kana and
// common kanji than the Shift_JIS one; else Shift_JIS. Reads no further
// than kDetectLength + 1 bytes (the last only to know that the first are a
// prefix).
TextEncoding DetectEncoding(std::string_view bytes);

// The encoding of a file's text as a load finds it, from the file's first
// bytes as they are (NULs and all, at least kDetectLength + 1 of them when
// there are that many): DetectEncoding on the bytes before the text's end
// (TextEnd) in the encoding they show.
TextEncoding DetectTextEncoding(std::string_view bytes);

// The first two steps of DetectEncoding alone: the encoding that a file's
// first bytes name by a byte-order mark or a declaration, if any. Reads at
// most the first 1024 bytes.
std::optional<TextEncoding> DeclaredEncoding(std::string_view bytes);

// The encoding a charset label names ("shift_jis", "sjis", "utf-8",
// "euc-jp", ...; any case), or nothing for a label of another encoding.
std::optional<TextEncoding> EncodingOfLabel(std::string_view label);

// The encoding's usual name: "Shift_JIS", "UTF-8", "EUC-JP", "ISO-2022-JP",
// "UTF-16LE", "UTF-16BE".
std::string_view EncodingName(TextEncoding encoding);

}  // namespace slimora
