/*
 * Compiles the customer table's RegisterTable code here, matching the header's extern declaration.
 */
#include "register_app/files/CTrobKup.h"

#include "register_app/files/RegisterTableImpl.h"

template class RegisterTable<KupRules>;
