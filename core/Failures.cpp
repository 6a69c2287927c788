#include "core/Failures.h"

namespace slimora {

EFOpenError::EFOpenError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " は開けません") {}

EFCreateError::EFCreateError(const std::string& fileName)
    : EStreamError("ファイル " + fileName + " を作成できません") {}

EWriteError::EWriteError() : EFilerError("ストリームへの書き込みエラー") {}

EInvalidOperation::EInvalidOperation() : Exception("文字列の大きさが メモ の制限を越えました") {}

EOutOfMemory::EOutOfMemory() : EHeapException("メモリが足りません") {}

}  // namespace slimora
