/*
 * Helpers for documents: default dates, check digits, line reading, amounts in Serbian words and
 * context menus. The date functions and the goods code check take their settings from the
 * accounting context at each call and fall back to fixed behaviour when there is none. An amount
 * is split into dinars and paras, then into groups of three digits, and each group is spelled with
 * a noun that agrees with its count. The words are appended to one string, with Append placing the
 * spaces.
 */
#include "foundation/recset/DataUtilities.h"

#include <cmath>

#include "foundation/mlib/CheckDigits.h"
#include "foundation/mlib/DTime.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/recset/AcctContext.h"
#include "platform/sys/file_io.h"

using MLib::CTime;

namespace {

int RecordBusinessYear() {
    const AcctContext* context = GetAcctContext();
    // Callers take 0 as no business year and use today's date instead.
    return context ? context->GetRecordBusinessYear() : 0;
}

}  // namespace

CTime GetDefaultDocDate() {
    const CTime today = MLib::GetToday();
    const int year = RecordBusinessYear();
    // In March 2024 with business year 2023 this gives 31 December 2023; in the current or a later
    // business year the answer is today.
    if (year != 0 && year < today.GetYear())
        return CTime(year, 12, 31, 0, 0, 0);
    return today;
}

CTime FirstOfMonth(const CTime& t) { return CTime(t.GetYear(), t.GetMonth(), 1, 0, 0, 0); }

CTime FirstOfDefaultMonth() { return FirstOfMonth(GetDefaultDocDate()); }

CTime FirstOfBusinessYear() {
    const int year = RecordBusinessYear();
    return CTime(year != 0 ? year : MLib::GetToday().GetYear(), 1, 1, 0, 0, 0);
}

std::string CheckDigits97(std::string_view reference) {
    // The remainder of the digit string, taken digit by digit, is the one
    // the shortening of its leading runs leaves.
    int r = 0;
    // Reducing after each digit keeps r below 97, so a reference of any length cannot overflow.
    auto add = [&r](int digit) { r = (r * 10 + digit) % 97; };
    for (char c : reference) {
        if (c >= '0' && c <= '9') {
            add(c - '0');
        } else if (c >= 'A' && c <= 'Z') {
            // A letter counts as two digits, A as 10 up to Z as 35. Other characters, lower-case
            // letters among them, are skipped.
            const int v = c - 'A' + 10;
            add(v / 10);
            add(v % 10);
        }
    }
    // Two zeros hold the place of the check digits. For "12" the remainder of 1200 is 36, so the
    // result is 62, and 1262 leaves 1 when divided by 97. The result lies between 02 and 98, so it
    // always fits two digits.
    add(0);
    add(0);
    const int check = 98 - r;
    return {static_cast<char>('0' + check / 10), static_cast<char>('0' + check % 10)};
}

char* CommaToPoint(char* text) {
    // Works in place; a null text is passed back unchanged.
    for (char* p = text; p && *p; ++p)
        if (*p == ',')
            *p = '.';
    return text;
}

char* PointToComma(char* text) {
    for (char* p = text; p && *p; ++p)
        if (*p == '.')
            *p = ',';
    return text;
}

int ReadFileLine(int fd, int64_t& position, char* buffer, int maxLength) {
    if (maxLength <= 0)
        return 0;
    sys::FileIo& io = sys::currentFileIo();
    int n = 0;
    bool afterCr = false;
    // One byte stays free for the closing zero. A longer line is cut there and its rest is left
    // for the next call, as position counts only the bytes taken.
    while (n < maxLength - 1) {
        char c;
        size_t done = 0;
        // A read error and the end of the file both end the line. An empty line also returns 0,
        // but it moves position, which an end of file does not.
        if (io.pread(fd, &c, 1, position, done) != 0 || done == 0)
            break;
        ++position;
        // A carriage return is never stored, and a line feed ends the line only right after one; a
        // lone line feed is kept as text.
        if (c == '\r') {
            afterCr = true;
            continue;
        }
        if (c == '\n' && afterCr)
            break;
        afterCr = false;
        buffer[n++] = c;
    }
    buffer[n] = 0;
    return n;
}

int CheckGoodsCode(std::string_view code) {
    const AcctContext* context = GetAcctContext();
    const int options = context ? context->GetGoodsCodeOptions() : 0;
    // Bit 1 turns the check on, bit 2 excuses codes of up to 7 characters, and bit 4 excuses codes
    // with anything but digits. With options 3, a code of 7 digits passes unchecked and one of 8
    // must have valid check digits.
    if ((options & 1) == 0)
        return 1;
    if (code.size() <= 7 && (options & 2))
        return 1;
    if (!MLib::IsAllDigits(code) && (options & 4))
        return 1;
    return MLib::CheckIdDigits(code) ? 1 : 0;
}

namespace {

enum class Gender { Masculine, Feminine };

const char16_t* const kUnits[] = {u"", u"jedan", u"dva", u"tri", u"četiri", u"pet", u"šest", u"sedam", u"osam", u"devet"};
const char16_t* const kTeens[] = {u"deset",    u"jedanaest", u"dvanaest",   u"trinaest",  u"četrnaest",
                                  u"petnaest", u"šesnaest",  u"sedamnaest", u"osamnaest", u"devetnaest"};
// The first two entries are empty because 10 to 19 come from kTeens and Append skips empty words.
const char16_t* const kTens[] = {u"", u"", u"dvadeset", u"trideset", u"četrdeset",
                                 u"pedeset", u"šezdeset", u"sedamdeset", u"osamdeset", u"devedeset"};
const char16_t* const kHundreds[] = {u"", u"sto", u"dvesta", u"trista", u"četiristo",
                                     u"petsto", u"šeststo", u"sedamsto", u"osamsto", u"devetsto"};

void Append(std::u16string& out, std::u16string_view word) {
    if (word.empty())
        return;
    if (!out.empty())
        out += u' ';
    out += word;
}

// 1..999 in words; one and two agree with the noun that follows.
void Hundreds(std::u16string& out, int n, Gender g) {
    // The value must stay within 0 to 999 to index the tables. 215 gives "dvesta petnaest", and a
    // feminine 342 gives "trista četrdeset dve".
    Append(out, kHundreds[n / 100]);
    const int rest = n % 100;
    if (rest >= 10 && rest < 20) {
        Append(out, kTeens[rest - 10]);
        return;
    }
    Append(out, kTens[rest / 10]);
    const int unit = rest % 10;
    if (g == Gender::Feminine && unit == 1)
        Append(out, u"jedna");
    else if (g == Gender::Feminine && unit == 2)
        Append(out, u"dve");
    else
        Append(out, kUnits[unit]);
}

// The noun form for a count: one (not eleven), two to four (not twelve to
// fourteen), and the rest.
std::u16string_view Form(int64_t n, std::u16string_view one, std::u16string_view few, std::u16string_view many) {
    // 21 takes the first form, 22 the second, and 11, 12 and 25 the third; 111 and 112 follow
    // their last two digits and take the third as well.
    const int64_t last2 = n % 100;
    const int64_t last = n % 10;
    if (last == 1 && last2 != 11)
        return one;
    if (last >= 2 && last <= 4 && (last2 < 12 || last2 > 14))
        return few;
    return many;
}

// A group of thousands, millions or milliards with its noun; "hiljadu",
// "milion" and "milijarda" stand alone for exactly one.
void Group(std::u16string& out, int n, Gender g, std::u16string_view alone, std::u16string_view one,
           std::u16string_view few, std::u16string_view many) {
    if (n == 0)
        return;
    // Only exactly one stands without a numeral: 1 thousand is "hiljadu", but 21 thousand is
    // "dvadeset jedna hiljada".
    if (n == 1) {
        Append(out, alone);
        return;
    }
    Hundreds(out, n, g);
    Append(out, Form(n, one, few, many));
}

// Each group uses the gender of its own noun, and only the last three digits use the caller's. The
// largest group keeps three digits, so n must be below 10^12.
void Number(std::u16string& out, int64_t n, Gender g) {
    if (n == 0) {
        Append(out, u"nula");
        return;
    }
    Group(out, static_cast<int>(n / 1000000000 % 1000), Gender::Feminine, u"milijarda", u"milijarda", u"milijarde",
          u"milijardi");
    Group(out, static_cast<int>(n / 1000000 % 1000), Gender::Masculine, u"milion", u"milion", u"miliona",
          u"miliona");
    Group(out, static_cast<int>(n / 1000 % 1000), Gender::Feminine, u"hiljadu", u"hiljada", u"hiljade", u"hiljada");
    if (n % 1000)
        Hundreds(out, static_cast<int>(n % 1000), g);
}

}  // namespace

void AmountInWords(double amount, std::u16string& out) {
    out.clear();
    if (amount < 0) {
        out = u"negativan broj!";
        return;
    }
    const int64_t cents = std::llround(MLib::RoundTo(amount, 2) * 100.0);
    // The negated comparison also catches a NaN. The test on cents catches an amount just under
    // the limit that rounds up to it, such as 999999999999.999.
    if (!(amount < 1e12) || cents >= 100000000000000LL) {
        out = u"bilion ili više!";
        return;
    }
    const int64_t dinars = cents / 100;
    const int paras = static_cast<int>(cents % 100);
    // 1221.02 becomes "hiljadu dvesta dvadeset jedan dinar i dve pare". Whole amounts end after
    // the dinars, and 0.50 starts with "nula dinara".
    Number(out, dinars, Gender::Masculine);
    Append(out, Form(dinars, u"dinar", u"dinara", u"dinara"));
    if (paras != 0) {
        Append(out, u"i");
        Number(out, paras, Gender::Feminine);
        Append(out, Form(paras, u"para", u"pare", u"para"));
    }
}

void BuildContextMenu(std::vector<MenuEntry>& menu, bool removeFirst, const int* ids) {
    if (removeFirst && !menu.empty())
        menu.erase(menu.begin());
    // The list ends at 0, and a null list adds nothing. The continue statements in the switch go
    // on with the next id, so separators and unknown ids never reach the push_back with a caption.
    for (const int* id = ids; id && *id != 0; ++id) {
        const char16_t* caption = nullptr;
        switch (*id) {
            case menu_command::kSeparator:
                menu.push_back({0, u"", true});
                continue;
            case menu_command::kCard: caption = u"Kartica"; break;
            case menu_command::kDelete: caption = u"Brisanje"; break;
            case menu_command::kOpen: caption = u"Otvori"; break;
            case menu_command::kEdit: caption = u"Ispravka"; break;
            case menu_command::kOpenDocument: caption = u"Otvori dokument"; break;
            default: continue;
        }
        menu.push_back({*id, caption, false});
    }
}
