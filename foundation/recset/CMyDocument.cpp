/*
 * Ties a document to its owner and its record sets. The constructor takes the location from the
 * context, and the counters kept on the owner are reached through the key, so the key must still
 * name the owner when the document is destroyed.
 */
#include "foundation/recset/CMyDocument.h"

#include <cassert>

#include "foundation/recset/AcctContext.h"
#include "foundation/recset/CMySetHdr.h"

CMyDocument::CMyDocument() {
    const AcctContext* context = GetAcctContext();
    if (!context)
        return;
    location_ = context->GetLocation();
    if (id_.premises != 0)
        location_.SetPremises(id_.premises);
    if (location_.GetCompany() <= 0)
        location_.SetCompany(context->GetCurrentCompany());
}

CMyDocument::~CMyDocument() {
    assert(ownerRefs_ <= 0 && "a document still counts this one as its owner");
    CountOwnerRef(false);
}

void CMyDocument::CountOwnerRef(bool up) {
    if (CMyDocument* owner = key_.Owner())
        owner->ownerRefs_ += up ? 1 : -1;
}

void CMyDocument::CountOwnerRef2(bool up) {
    if (CMyDocument* owner = key_.Owner())
        owner->ownerRefs2_ += up ? 1 : -1;
}

CMySetLot* CRbDocument::TakeItemSets() {
    // Both pointers are borrowed from the set, so call this again after SetSet.
    goods_ = set_ ? set_->GetGoods() : nullptr;
    lines_ = set_ ? set_->GetItems() : nullptr;
    return lines_;
}
