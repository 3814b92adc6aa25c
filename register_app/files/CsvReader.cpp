#include "register_app/files/CsvReader.h"

#include "foundation/mlib/CStdioFileEx.h"
#include "foundation/mlib/CodePage.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/NumberText.h"
#include "platform/sys/file_io.h"
#include "platform/sys/open_access.h"
#include "platform/sys/utf.h"

namespace {

constexpr char16_t kQuote = u'"';

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

bool IsBlankLine(std::u16string_view line) {
    for (char16_t c : line)
        if (!IsBlank(c))
            return false;
    return true;
}

// Far above any real side table (a buyer-code table is a few kilobytes): a
// damaged or wrong file this large is refused before it is read.
constexpr int64_t kMaxFileBytes = 16 << 20;
// Likewise for its cells (a buyer-code table has a few dozen). A cell takes
// some fifty bytes in memory however short its text, so a file of short
// lines or of a long run of separators is refused by its cell count before
// its rows are built: memory stays a small multiple of the file's size.
constexpr size_t kMaxCells = 1 << 16;
constexpr std::u16string_view kTooManyCells =
    u"Fajl %s je prevelik (najviše 65536 polja) i nije učitan. Proverite fajl ili ga zamenite ispravnim.";

struct FileHead {
    std::string bytes;  // the first bytes (fewer when the file is shorter)
    int64_t size = 0;
};

// The first n bytes and the size of the file, opened for reading only;
// nothing when it cannot be read.
FileHead ReadHead(const std::u16string& path, size_t n) {
    FileHead head;
    int fd = -1;
    if (sys::openForAccess(sys::currentFileIo(), sys::toUtf8(path), sys::Access::Read, false, false, fd) != 0)
        return head;
    head.bytes.resize(n);
    size_t done = 0;
    if (sys::currentFileIo().pread(fd, head.bytes.data(), n, 0, done) != 0)
        done = 0;
    if (sys::currentFileIo().size(fd, head.size) != 0)
        head.size = 0;
    sys::currentFileIo().close(fd);
    head.bytes.resize(done);
    return head;
}

// Built anew in one pass: replacing in place moves the rest of the text at
// each match, which a field of many doubled quotation marks makes quadratic.
std::u16string Replaced(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    out.reserve(text.size());
    size_t done = 0;
    for (size_t at = text.find(from); at != std::u16string_view::npos; at = text.find(from, done)) {
        out.append(text.substr(done, at - done)).append(to);
        done = at + from.size();
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace

void CsvReader::Report(std::u16string_view format, const std::u16string& path) {
    report_(Replaced(format, u"%s", path));
}

template <class Visit>
void CsvReader::ForEachField(std::u16string_view line, char16_t sep, Visit&& visit) {
    const size_t n = line.size();
    // When no closing mark follows one quotation mark, none follows a later
    // one: a line of many fields that open a quotation without closing it is
    // searched once, not once per field.
    bool noClosing = false;
    size_t p = 0;
    while (p < n) {
        if (line[p] == kQuote && !noClosing) {
            size_t q = line.find(kQuote, p + 1);
            while (q != std::u16string_view::npos && q + 1 < n && line[q + 1] != sep)
                q = line.find(kQuote, q + 1);
            if (q != std::u16string_view::npos) {
                visit(line.substr(p + 1, q - p - 1), true);
                p = q + 2;
                continue;
            }
            noClosing = true;
            // No closing mark: the field is raw, quotation marks and all.
        }
        const size_t q = line.find(sep, p);
        if (q == std::u16string_view::npos) {
            visit(line.substr(p), false);
            break;
        }
        visit(line.substr(p, q - p), false);
        p = q + 1;
    }
}

bool CsvReader::LoadLines(const std::u16string& path) {
    lines_.clear();
    const std::u16string file = MLib::MPath(path).Text();
    if (!MLib::MPath::Exists(file)) {
        Report(u"Fajl %s nije pronađen", path);
    } else {
        // Read-only: a side file or data folder installed read-only must not
        // stop the register, and nothing here is ever written.
        const FileHead head = ReadHead(file, 3);
        if (head.size > kMaxFileBytes) {
            Report(u"Fajl %s je prevelik (najviše 16 MB) i nije učitan. Proverite fajl ili ga zamenite ispravnim.",
                   path);
            lineCount = 0;
            return false;
        }
        const std::string& mark = head.bytes;
        MLib::CStdioFileEx text;
        try {
            MLib::FileError error(0, file);
            if (!text.Open(file, MLib::CStdioFileEx::modeRead, &error))
                throw error;
            // The text file drops a mark only when it is there.
            if (!text.IsUnicode())
                text.SetCodePage(mark == "\xEF\xBB\xBF" ? MLib::kUtf8CodePage : 1250);
            std::u16string line;
            while (text.ReadString(line)) {
                // A line counts as a cell at least (an empty one ends the
                // file or makes it invalid).
                if (lines_.size() == kMaxCells) {
                    Report(kTooManyCells, path);
                    lines_.clear();
                    lineCount = 0;
                    return false;
                }
                lines_.push_back(line);
            }
        } catch (const MLib::FileError& e) {
            e.ReportError();
            lines_.clear();
            return false;
        }
        // A last line break, or an editor's trailing blank lines, add no row.
        while (!lines_.empty() && IsBlankLine(lines_.back()))
            lines_.pop_back();
    }
    lineCount = static_cast<int>(lines_.size());
    if (lineCount == 0) {
        Report(u"Fajl %s ne sadrži podatke", path);
        return false;
    }
    return true;
}

int CsvReader::DetectSeparator() {
    const auto countFor = [this](char16_t sep) {
        int count = -1;
        for (const std::u16string& line : lines_) {
            int n = 0;
            ForEachField(line, sep, [&n](std::u16string_view, bool) { ++n; });
            if (count != -1 && n != count)
                return -1;
            count = n;
        }
        return count;
    };
    const int a = countFor(u';'), b = countFor(u','), t = countFor(u'\t');
    if (t > a && t > b) {
        separator = u'\t';
        return t;
    }
    if (b > a) {
        separator = u',';
        return b;
    }
    if (a != -1) {
        separator = u';';
        return a;
    }
    return -1;
}

void CsvReader::SplitLine(std::u16string_view line, std::vector<std::u16string>& fields, char16_t sep) {
    fields.clear();
    ForEachField(line, sep, [&fields](std::u16string_view field, bool quoted) {
        fields.push_back(quoted ? Replaced(field, u"\"\"", u"\"") : std::u16string(field));
    });
}

MLib::MVariant CsvReader::ParseCell(std::u16string_view field) {
    int digits = 0, separators = 0, minuses = 0, others = 0;
    bool seenNonBlank = false, blanksFirst = true, minusFirst = true, leadingZero = false;
    bool seenDigitOrMore = false;  // a digit, separator or other character
    int firstDigitAt = -1;
    for (size_t i = 0; i < field.size(); ++i) {
        const char16_t c = field[i];
        if (IsBlank(c)) {
            if (seenNonBlank)
                blanksFirst = false;
            continue;
        }
        seenNonBlank = true;
        if (c >= u'0' && c <= u'9') {
            if (firstDigitAt < 0) {
                firstDigitAt = static_cast<int>(i);
                if (c == u'0' && separators == 0 && i + 1 < field.size() && field[i + 1] >= u'0' &&
                    field[i + 1] <= u'9')
                    leadingZero = true;
            }
            ++digits;
            seenDigitOrMore = true;
        } else if (c == u'.' || c == u',') {
            ++separators;
            seenDigitOrMore = true;
        } else if (c == u'-') {
            if (minuses++ == 0 && seenDigitOrMore)
                minusFirst = false;
        } else {
            ++others;
            seenDigitOrMore = true;
        }
    }
    const bool number = digits > 0 && others == 0 && separators <= 1 && blanksFirst && minuses <= 1 &&
                        (minuses == 0 || minusFirst) && !leadingZero;
    if (!number)
        return MLib::MVariant::Text(std::u16string(field));
    if (separators == 0) {
        std::u16string magnitude;
        for (char16_t c : field)
            if (c != u'-' && !IsBlank(c))
                magnitude += c;
        if (magnitude.size() < 10 || (magnitude.size() == 10 && magnitude < u"2147483648"))
            return MLib::MVariant::I4(MLib::ParseLeadingInt(field));
        return MLib::MVariant::Text(std::u16string(field));
    }
    return MLib::MVariant::R8(MLib::ParseDecimal(field));
}

bool CsvReader::Read(const std::u16string& path, bool headerHint) {
    hasHeader = headerHint;
    if (!LoadLines(path))
        return false;
    columnCount = DetectSeparator();
    if (columnCount == -1) {
        Report(u"%s nije ispravan CSV fajl.", path);
        return false;
    }
    if (static_cast<size_t>(columnCount) * static_cast<size_t>(lineCount) > kMaxCells) {
        Report(kTooManyCells, path);
        return false;
    }
    columns.clear();
    columns.reserve(static_cast<size_t>(columnCount));
    rows.clear();
    rows.reserve(static_cast<size_t>(lineCount));
    for (int i = 0; i < lineCount; ++i) {
        std::vector<MLib::MVariant> row;
        row.reserve(static_cast<size_t>(columnCount));
        ForEachField(lines_[static_cast<size_t>(i)], separator, [&row](std::u16string_view field, bool quoted) {
            row.push_back(ParseCell(quoted ? Replaced(field, u"\"\"", u"\"") : field));
        });
        if (static_cast<int>(row.size()) != columnCount) {
            Report(u"Fajl %s je neispravan ili ne sadrži jednak broj kolona u svim redovima", path);
            return false;
        }
        if (i == 1) {
            const std::vector<MLib::MVariant>& first = rows.front();
            for (size_t c = 0; c < row.size(); ++c)
                if (row[c].GetType() != first[c].GetType())
                    hasHeader = true;
            for (size_t c = 0; c < row.size(); ++c)
                columns.push_back({hasHeader && first[c].IsString() ? first[c].GetWString() : u"", row[c].GetType()});
            if (hasHeader)
                rows.erase(rows.begin());
        }
        rows.push_back(std::move(row));
    }
    return true;
}
