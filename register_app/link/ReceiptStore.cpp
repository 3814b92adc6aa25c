#include "register_app/link/ReceiptStore.h"

#include "platform/sys/utf.h"

namespace repl {

ReceiptRefused::ReceiptRefused(std::u16string text, int article)
    : std::runtime_error(sys::toUtf8(text)), text_(std::move(text)), article_(article) {}

}  // namespace repl
