/*
 * Completes messages by their code, shows them in one box and keeps a dated log. ShowMessages
 * fills in severity, text and blocking, then WriteMessages builds the lines, logs them and opens
 * the box. The log is pruned when the object is made and again before a write once over an hour
 * has passed. Open and Close count nested uses, so pruning can run while a write holds the file
 * open.
 */
#include "fiscal_client/processor/CMsgLogFile.h"

#include <errno.h>
#include <time.h>

#include <climits>
#include <string_view>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/atomic_write.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"

namespace {

enum class Rule { None, Blocking, DataField };
// Chooses between two rows of one code: with pinContext set, 1999 gives the In text about PIN
// verification, without it the Out text.
enum class Pin { Any, In, Out };

struct CodeText {
    int code;
    Pin pin;
    const char16_t* text;
    Rule rule;
};

constexpr CodeText kCodeTexts[] = {
    {1100, Pin::Any, u"Memorija LPFR je popunjena preko 90%. Potrebno je prebacivanje podataka u SUF.", Rule::None},
    {1300, Pin::Any, u"Bezbednosni element nije umetnut.", Rule::Blocking},
    {1400, Pin::Any, u"Ukupan broj dokumenta je premašio 75% limita. Potrebno je prebacivanje podataka u SUF.",
     Rule::None},
    {1500, Pin::Any, u"Potreban je unos PIN koda.", Rule::Blocking},
    {1999, Pin::In, u"Nije uspela verifikacija PIN koda.", Rule::Blocking},
    {1999, Pin::Out, u"Nije specificiran tip upozorenja.", Rule::None},
    {2100, Pin::Any, u"Netačan PIN kod.", Rule::None},
    {2110, Pin::Any, u"Prekoračen broj unosa PIN. Bezbednosni element je blokiran.", Rule::Blocking},
    {2210, Pin::Any, u"Bezbednosni element je zaključan. Potrebno je prebacivanje podataka u SUF.", Rule::Blocking},
    {2220, Pin::Any, u"Nije uspelo povezivanje sa bezbednosnim elementom.", Rule::Blocking},
    {2230, Pin::Any, u"Bezbednosni element ne podržava verziju protokola.", Rule::Blocking},
    {2310, Pin::Any, u"Trob je poslala oznake poreskih stopa koje nisu važeće.", Rule::None},
    {2400, Pin::Any, u"LPFR nije konfigurisan za fiskalizaciju računa.", Rule::Blocking},
    {2800, Pin::Any, u"Nedostaje obavezan podatak.", Rule::DataField},
    {2801, Pin::Any, u"Podatak premašuje dozvoljenu dužinu.", Rule::DataField},
    {2802, Pin::Any, u"Dužina podatka je kraća od očekivane.", Rule::DataField},
    {2803, Pin::Any, u"Podatak nije odgovarajuće dužine.", Rule::DataField},
    {2804, Pin::Any, u"Vrednost podatka je izvan očekivanog opsega.", Rule::DataField},
    {2805, Pin::Any, u"Neispravna vrednost podatka.", Rule::DataField},
    {2806, Pin::In, u"Neodgovarajući format PIN koda.", Rule::None},
    {2806, Pin::Out, u"Neispravan format podatka.", Rule::None},
    {2807, Pin::Any, u"Račun je prazan ili red računa nema poresku stopu.", Rule::None},
    {2808, Pin::Any, u"Račun premašuje maksimalni dozvoljeni broj redova.", Rule::None},
};

constexpr std::u16string_view kBlockingLine = u"Nije moguće izdavanje računa dok se ne otkloni greška.";
constexpr unsigned kLogFlags = MLib::CStdioFileEx::modeReadWrite | MLib::CStdioFileEx::modeCreate |
                               MLib::CStdioFileEx::modeNoTruncate | MLib::CStdioFileEx::modeUnicode;

const CodeText* FindCode(const MsgItem& item) {
    for (const CodeText& c : kCodeTexts)
        if (c.code == item.code &&
            (c.pin == Pin::Any || (c.pin == Pin::In) == (item.pinContext != 0)))
            return &c;
    return nullptr;
}

}  // namespace

// For processor 2, an error and code 2805 with field X, the line starts "LPFR: greška: 2805 X ",
// provided IsProcessorCode accepts 2805. Without the processor prefix the severity word opens the
// line, so it is capitalised.
std::u16string MessageLine(const MsgItem& item) {
    std::u16string line;
    if (item.isProcessorCode) {
        if (item.processor == 1)
            line = u"VPFR: ";
        else if (item.processor == 2)
            line = u"LPFR: ";
    }
    if (item.severity == kSeverityWarning)
        line += line.empty() ? u"Upozorenje: " : u"upozorenje: ";
    else if (item.severity == kSeverityError)
        line += line.empty() ? u"Greška: " : u"greška: ";
    if (IsProcessorCode(item.code))
        line += sys::fromUtf8(std::to_string(item.code)) + u" ";
    if (item.isDataField)
        line += item.fieldName + u" ";
    line += item.text.empty() ? item.fallbackText : item.text;
    return line;
}

namespace {

void AppendTwoDigits(std::u16string& out, int n) {
    out += static_cast<char16_t>(u'0' + n / 10 % 10);
    out += static_cast<char16_t>(u'0' + n % 10);
}

// A decimal int as the C library's %d reads it: blanks, a sign, digits. Its
// range is int's; a number beyond it fails instead of being clamped.
bool ReadInt(std::u16string_view text, size_t& at, int& value) {
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    const size_t first = at;
    long long v = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        v = v * 10 + (text[at] - u'0');
        // One past INT_MAX is let through here because -2147483648 has that magnitude; the check
        // after the sign rejects +2147483648. Stopping here also keeps v from overflowing on long
        // runs of digits.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (at == first)
        return false;
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool Expect(std::u16string_view text, size_t& at, char16_t c) {
    if (at >= text.size() || text[at] != c)
        return false;
    ++at;
    return true;
}

// The bytes are UTF-16 little-endian behind the mark FF FE; u'A' becomes 41 00. With no lines the
// result is empty, without the mark.
std::string Bytes(const std::vector<std::u16string>& lines) {
    std::string bytes;
    if (lines.empty())
        return bytes;
    bytes = "\xFF\xFE";
    for (const std::u16string& line : lines)
        for (const char16_t unit : line) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    return bytes;
}

}  // namespace

// The code's range sets the severity, so 1500 is a warning and 2805 an error; codes outside 1000
// to 2999 keep the severity they came with. A row's text replaces the item's own, so this has to
// run before MessageLine.
void CompleteProcessorCodes(MsgList& list) {
    for (MsgItem& item : list) {
        if (item.code >= 1000 && item.code <= 1999)
            item.severity = kSeverityWarning;
        else if (item.code >= 2000 && item.code <= 2999)
            item.severity = kSeverityError;
        item.isProcessorCode = IsProcessorCode(item.code);
        // A Blocking row overwrites the caller's flag: with both processors available it is
        // cleared.
        if (const CodeText* c = FindCode(item)) {
            item.text = c->text;
            if (c->rule == Rule::DataField)
                item.isDataField = 1;
            else if (c->rule == Rule::Blocking)
                // Only the local processor counted: nothing can sign until it recovers.
                item.blocking = item.lpfrAvailable && !item.vpfrAvailable;
        }
        if (item.blocking)
            item.silent = 0;
    }
}

// Local time in two-digit fields: 5 March 2024, 14:07 gives "05.03.24 14:07" and two blanks.
// LogLineTime reads this form back, so both must change together, or pruning drops the new lines.
std::u16string LogLinePrefix(int64_t time) {
    const time_t t = static_cast<time_t>(time);
    struct tm local {};
    localtime_r(&t, &local);
    std::u16string out;
    AppendTwoDigits(out, local.tm_mday);
    out += u'.';
    AppendTwoDigits(out, local.tm_mon + 1);
    out += u'.';
    AppendTwoDigits(out, local.tm_year % 100);
    out += u' ';
    AppendTwoDigits(out, local.tm_hour);
    out += u':';
    AppendTwoDigits(out, local.tm_min);
    out += u"  ";
    return out;
}

bool LogLineTime(std::u16string_view line, int64_t& time) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    size_t at = 0;
    if (!ReadInt(line, at, day) || !Expect(line, at, u'.') || !ReadInt(line, at, month) ||
        !Expect(line, at, u'.') || !ReadInt(line, at, year) || !ReadInt(line, at, hour) ||
        !Expect(line, at, u':') || !ReadInt(line, at, minute))
        return false;
    // The year counts from 2000, so 24 becomes tm_year 124; the bounds keep it from 1970 on and
    // year + 100 within int.
    if (year < 1970 - 2000 || year > INT_MAX - 100 || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return false;
    struct tm local {};
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year + 100;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets mktime work out whether daylight saving applied on that date.
    local.tm_isdst = -1;
    // -1 is also a real time, one second before 1970 UTC, so errno has to tell it from a failure.
    errno = 0;
    const time_t t = mktime(&local);
    if (t == static_cast<time_t>(-1) && errno != 0)
        return false;
    time = static_cast<int64_t>(t);
    return true;
}

CMsgLogFile::CMsgLogFile(LogDaysSource logDays, std::u16string folder) : logDays_(std::move(logDays)) {
    try {
        MLib::MPath path(folder.empty() ? MLib::GetDataFolder().Text() : folder);
        path.Append(u"Log.txt");
        path_ = path.Text();
    } catch (const std::exception&) {
        // No data folder: every open fails, and the boxes are still shown.
    }
    Prune();
}

int CMsgLogFile::LogDays() const {
    const int days = logDays_ ? logDays_() : kDefaultLogDays;
    // 0 would erase the whole log at the next pruning.
    return days >= 1 && days <= 9999 ? days : kDefaultLogDays;
}

// Only the outermost Open touches the file; inner ones just count. A failure sets -1, which the
// increment brings back to 0, so the next call tries again and Close has nothing to undo.
bool CMsgLogFile::Open() {
    if (openCount_ == 0 && (path_.empty() || !CStdioFileEx::Open(path_, kLogFlags)))
        openCount_ = -1;
    ++openCount_;
    return openCount_ > 0;
}

void CMsgLogFile::Close() {
    if (openCount_ <= 0)
        return;
    if (--openCount_ == 0) {
        try {
            CStdioFileEx::Close();
        } catch (const MLib::FileError&) {
            // The descriptor is gone either way; the log has nobody to tell.
        }
    }
}

// Keeps the lines dated within LogDays; with 14 days the limit is now minus 1,209,600 seconds. A
// line with no readable date is dropped too.
std::vector<std::u16string> CMsgLogFile::ReadKeptLines() {
    std::vector<std::u16string> kept;
    if (!Open())
        return kept;
    // The destructor also runs when reading throws, so the count stays balanced.
    struct Closer {
        CMsgLogFile& log;
        ~Closer() { log.Close(); }
    } closer{*this};
    const int64_t now = sys::nowSeconds();
    lastPruneTime_ = now;
    const int64_t limit = now - static_cast<int64_t>(LogDays()) * 24 * 3600;
    SeekToBegin();
    std::u16string line;
    while (ReadString(line)) {
        int64_t time = 0;
        if (LogLineTime(line, time) && time >= limit)
            kept.push_back(line + u"\r\n");
    }
    return kept;
}

// The Open here keeps the count above zero, so the Close inside ReadKeptLines leaves the file
// open. The last Close ends the use, unless a caller such as WriteMessages still holds the file.
void CMsgLogFile::Prune() {
    if (!Open())
        return;
    try {
        const std::string bytes = Bytes(ReadKeptLines());
        if (sys::writeFileAtomically(sys::toUtf8(path_), bytes.data(), bytes.size())) {
            // The descriptor still names the old file: follow the new one.
            try {
                // The base class's Close and Open are called directly, so openCount_ still counts
                // the nested uses.
                CStdioFileEx::Close();
            } catch (const MLib::FileError&) {
            }
            CStdioFileEx::Open(path_, kLogFlags);
        }
    } catch (const MLib::FileError&) {
        // The old log stays as it was.
    }
    Close();
}

void CMsgLogFile::ShowMessages(MsgList list) {
    CompleteProcessorCodes(list);
    WriteMessages(list);
}

// Silent items stay out of the box but can still be logged, and they still count towards the
// blocking line and the icon.
void CMsgLogFile::WriteMessages(const MsgList& list) {
    if (list.empty())
        return;
    std::u16string box;
    bool anyShown = false, anyBlocking = false, anyError = false;
    for (const MsgItem& item : list) {
        std::u16string line = MessageLine(item);
        if (!item.silent) {
            if (!box.empty())
                box += u'\n';
            box += line;
            anyShown = true;
        }
        anyBlocking |= item.blocking != 0;
        anyError |= item.severity == kSeverityError;
        // The box already has its copy with line breaks. The log needs one line per message, since
        // a continuation without a date would be lost at the next pruning.
        for (char16_t& c : line)
            if (c == u'\r' || c == u'\n')
                c = u'-';
        if (item.writeToLog && Open()) {
            try {
                const int64_t now = sys::nowSeconds();
                if (now - 3600 > lastPruneTime_)
                    Prune();
                // Pruning may have moved the position or reopened the file, so the end is sought
                // only now.
                SeekToEnd();
                WriteString(LogLinePrefix(now) + line + u"\r\n");
            } catch (const MLib::FileError&) {
                // Not logged, as when the log cannot be opened.
            }
            Close();
        }
    }
    // A blocking item brings up the box even if no line was added to it.
    if (anyBlocking) {
        if (!box.empty())
            box += u'\n';
        box += kBlockingLine;
    } else if (!anyShown) {
        return;
    }
    MsgBox(box, MB_OK | (anyError || anyBlocking ? MB_ICONEXCLAMATION : MB_ICONASTERISK));
}
