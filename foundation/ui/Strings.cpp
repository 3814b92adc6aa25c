/*
 * Maps resource ids to fixed Serbian texts with a switch.
 */
#include "foundation/ui/Strings.h"

std::u16string LoadResString(unsigned id) {
    switch (id) {
    case IDS_NOTICE: return u"Obaveštenje";
    case IDS_ERROR: return u"Greška";
    default: return {};
    }
}
