// Byte strings written in hex in test tables, and printed in hex on failure.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace slimora::testing {

// "61 0D 0A" -> the three bytes; blanks between bytes are optional.
inline std::string Hex(std::string_view text) {
  std::string bytes;
  int high = -1;
  for (char c : text) {
    int nibble;
    if (c >= '0' && c <= '9')
      nibble = c - '0';
    else if (c >= 'A' && c <= 'F')
      nibble = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      nibble = c - 'a' + 10;
    else
      continue;
    if (high < 0) {
      high = nibble;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + nibble));
      high = -1;
    }
  }
  return bytes;
}

// The bytes as "61 0D 0A", for failure messages.
inline std::string ToHex(std::string_view bytes) {
  std::string text;
  char cell[4];
  for (unsigned char byte : bytes) {
    std::snprintf(cell, sizeof cell, text.empty() ? "%02X" : " %02X", byte);
    text += cell;
  }
  return text;
}

// Random text over a small alphabet, so that spaces, line breaks and lead
// bytes meet often.
inline std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length, '\0');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

// ASCII text as UTF-16 in either byte order: "a\r" -> 61 00 0D 00 or 00 61 00 0D.
inline std::string Utf16Of(std::string_view ascii, bool bigEndian) {
  std::string units;
  for (char c : ascii) {
    units += bigEndian ? '\0' : c;
    units += bigEndian ? c : '\0';
  }
  return units;
}

}  // namespace slimora::testing
