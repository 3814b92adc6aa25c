#pragma once
// The processor client's view of the configuration record: the values its
// host hands over, and the stored secrets in clear.
#include <string>

#include "fiscal_client/processor/PfrHost.h"
#include "register_app/settings/ConfRecord.h"

PfrConfig PfrConfigOf(const ConfRecord& rec);
// The secret unscrambled; "" when the field holds no scrambled text.
std::u16string StoredSecretOf(const ConfRecord& rec, PfrSecret which);
