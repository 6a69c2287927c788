// The command line's texts in the locale's language, through gettext. The
// texts in the source are English and are the catalogs' keys; po/ja.po gives
// the window's Japanese texts for them, byte for byte. A locale without a
// catalog (or a catalog that is missing) gets the English texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/Failures.h"

namespace slimora::cli {

// Takes the locale from the environment and binds the program's catalogs,
// found beside the program as it is installed or built, or where it was
// built to be installed.
void UseLocale();

// `english` in the locale's language.
const char* Tr(const char* english);

// The form of `one` or `many` for `count`, in the locale's language.
const char* TrPlural(const char* one, const char* many, unsigned long count);

// `format` with each %s replaced by the next of `args` and each %N$s by the
// Nth (a translation may put them in another order); %% is a %.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

// A failure of the core in the program's words: the window's text, in the
// locale's language, without the system's reason.
std::string FailureText(const Exception& failure);

// The system's text for an errno, in the locale's language; empty for 0.
std::string ReasonText(int reason);

// The report on one file's slimming, by the core's count of what it saved.
std::string SavingsText(std::int32_t before, std::int32_t after);

}  // namespace slimora::cli
