/*
 * Turns the company and premises lists into rows for a choice and the chosen row back into a
 * number. Sorting and filtering make row index and number differ, so each row carries its number.
 */
#include "accounting_db/Choices.h"

#include "accounting_db/Companies.h"
#include "accounting_db/Premises.h"

ChoiceList CompanyChoices(const CPreduzeceList& companies) {
    ChoiceList list;
    std::vector<int> order;
    companies.GetSortedIndexes(order);
    for (int n : order)
        list.rows.push_back({MLib::Cp1250ToUtf16(companies.GetAt(n).GetName()), n});
    return list;
}

ChoiceList PremisesChoices(const CObjekatList& premises, int preselected, int flags) {
    ChoiceList list;
    std::vector<int> order;
    premises.GetSortedIndexes(order);
    for (int n : order) {
        const CObjekat& p = premises.GetAt(n);
        const bool listed = p.GetKind() != 0 ? (flags & 2) != 0 : (flags & 1) != 0;
        if (!listed)
            continue;
        // The size before the push is the index this row is about to get. A preselected premises
        // the filter drops leaves row 0 selected.
        if (n == preselected)
            list.selected = static_cast<int>(list.rows.size());
        list.rows.push_back({p.GetDisplayName(), n});
    }
    return list;
}

std::optional<int> ChoiceOnOk(const ChoiceList& list, int selectedRow) {
    if (selectedRow < 0 || static_cast<size_t>(selectedRow) >= list.rows.size())
        return std::nullopt;
    return list.rows[static_cast<size_t>(selectedRow)].number;
}
