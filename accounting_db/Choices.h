#pragma once
// What the company and premises choices show and answer, apart from the
// dialogs that show it (accounting_db/ui): the rows in order, the row
// selected at the start and the rule of the OK button.
#include <optional>
#include <string>
#include <vector>

class CPreduzeceList;
class CObjekatList;

struct ChoiceRow {
    std::u16string text;
    int number;
};

struct ChoiceList {
    std::vector<ChoiceRow> rows;
    int selected = 0;  // the row selected and focused at the start
};

// The live companies by name (byte order); row 0 selected.
ChoiceList CompanyChoices(const CPreduzeceList& companies);

// Filter bit 1 lets premises of a kind other than 0 in, bit 0 those of kind
// 0. The preselected premises' row is selected, else row 0.
ChoiceList PremisesChoices(const CObjekatList& premises, int preselected, int flags);

// The number of the selected row; nothing without a selection, and the
// dialog stays open.
std::optional<int> ChoiceOnOk(const ChoiceList& list, int selectedRow);
