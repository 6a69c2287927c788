/*
 * Gives each failure its Japanese message and hands that, with the file name and reason where it
 * has them, to the base class.
 */
#include "core/Failures.h"

namespace slimora {

EFOpenError::EFOpenError(const std::string& fileName, int reason)
    : EStreamError("ファイル " + fileName + " は開けません", fileName, reason) {}

EFCreateError::EFCreateError(const std::string& fileName, int reason)
    : EStreamError("ファイル " + fileName + " を作成できません", fileName, reason) {}

ENulByteError::ENulByteError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " にはNULバイトが含まれています", fileName, 0) {}

// Replaces the base's NUL-byte wording, yet a handler for ENulByteError catches this too.
ENulUnitError::ENulUnitError(const std::string& fileName)
    : ENulByteError("ファイル " + fileName + " にはU+0000の文字が含まれています", fileName) {}

EWriteError::EWriteError(int reason) : EFilerError("ストリームへの書き込みエラー", reason) {}

EInvalidOperation::EInvalidOperation() : Exception("文字列の大きさが メモ の制限を越えました") {}

EOutOfMemory::EOutOfMemory() : EHeapException("メモリが足りません") {}

}  // namespace slimora
