/*
 * Turns a cause code and a path into the Serbian message that every reporting route shares.
 * ErrorMessage() composes the text; the constructor keeps a UTF-8 copy for what(), while
 * GetErrorMessage() and ReportError() compose it anew.
 */
#include "foundation/mlib/FileError.h"

#include <algorithm>

#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"

namespace MLib {

const char16_t* FileCauseText(int cause) {
    static constexpr const char16_t* kTexts[] = {
        u"Nema geške.",
        u"Greška nije specificirana.",
        u"Fajl nije pronađen.",
        u"Neispravan PATH.",
        u"Previše otvorenih fajlova.",
        u"Nije moguć pristup.",
        u"Neispravan fajl hadnler.",
        u"Nije dozvoljeno brisanje tekućeg foldera.",
        u"Folder prepunjen.",
        u"Greška u pozicioniranju.",
        u"Hradverska greška.",
        u"Zadati režim deljivog pristupa fajlu nije moguć.",
        u"Pristup nije moguć zbog zaključanosti dela fajla.",
        u"Disk prepunjen.",
        u"Pristup izvan fajla.",
        u"Veličina zapisa razlikuje se od očekivane",
        u"Čitanje sloga redni br. manji od 1",
        u"Upis sloga redni br. manji od 1",
    };
    // The table is indexed by the cause itself, so its order must follow FileCause; 18, for
    // instance, falls back to entry 1.
    if (cause < 0 || cause >= static_cast<int>(std::size(kTexts)))
        cause = kGeneric;
    return kTexts[cause];
}

// ErrorMessage() reads cause_ and path_, so what_ must stay declared after both.
FileError::FileError(int cause, std::u16string path)
    : cause_(cause), path_(std::move(path)), what_(sys::toUtf8(ErrorMessage())) {}

std::u16string FileError::ErrorMessage() const {
    return u"Greška:\nFajl: " + path_ + u"\n" + FileCauseText(cause_);
}

bool FileError::GetErrorMessage(char16_t* buffer, int size, unsigned* helpContext) const {
    if (helpContext)
        *helpContext = HelpContext();
    if (buffer && size > 0) {
        const std::u16string text = ErrorMessage();
        // One unit is kept for the terminator: with size 5 at most 4 are copied and the NUL lands
        // at index 4 or earlier.
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.data(), n, buffer);
        buffer[n] = u'\0';
    }
    return true;
}

void FileError::ReportError() const { sys::reportError(ErrorMessage()); }

}  // namespace MLib
