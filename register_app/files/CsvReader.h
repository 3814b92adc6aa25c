#pragma once
// A small CSV reader for the register's side tables: it finds the separator
// by itself (';', ',' or TAB, whichever splits every line alike), honours
// quoted fields, types each cell as a 32-bit integer, a decimal number or
// text, and takes a first line for titles when its cell types differ from
// the second line's.
//
// The file is UTF-16LE when it begins with FF FE, UTF-8 when it begins with
// EF BB BF, else code page 1250 from its first byte. It is only ever read.
// Blank lines at its end are not counted; one between data lines makes the
// file invalid. Numbers read the same whatever the process locale: the
// decimal separator is a comma or a dot.
//
// Every problem goes to the reporter given as its full text (the register
// shows it as a blocking, logged error); a file error to its own report.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/recset/MVariant.h"

class CsvReader {
public:
    struct Column {
        std::u16string name;           // the title, when the first line holds titles and text there
        MLib::VarType type = MLib::VT_EMPTY;  // the cell type of the first data row
    };

    using Reporter = std::function<void(std::u16string_view text)>;

    explicit CsvReader(Reporter report) : report_(std::move(report)) {}

    // Reads the file: rows, columnCount, hasHeader and columns hold the
    // result. headerHint: the first line holds titles whatever the types.
    bool Read(const std::u16string& path, bool headerHint);
    // The file's lines; false when it is missing, cannot be read or holds none.
    bool LoadLines(const std::u16string& path);
    // Chooses the separator that gives every line the same number of fields
    // (most fields wins, TAB before ',' before ';'); the field count, or -1
    // when no candidate splits the lines alike.
    int DetectSeparator();
    // An empty line gives no fields; a separator at the end of a line adds
    // none. A field is quoted only when its closing quotation mark ends the
    // line or stands before a separator; "" inside it is one quotation mark.
    static void SplitLine(std::u16string_view line, std::vector<std::u16string>& fields, char16_t separator);
    // An integer (leading blanks and one leading minus allowed, no leading
    // zero, within 32 bits), a double (one '.' or ','), else the text as is.
    static MLib::MVariant ParseCell(std::u16string_view field);

    int lineCount = 0;
    std::vector<std::vector<MLib::MVariant>> rows;
    int columnCount = -1;
    char16_t separator = u';';
    bool hasHeader = false;
    std::vector<Column> columns;

private:
    void Report(std::u16string_view format, const std::u16string& path);
    // Each field of the line as SplitLine finds it, with whether it was
    // quoted (its doubled quotation marks not yet made single).
    template <class Visit>
    static void ForEachField(std::u16string_view line, char16_t separator, Visit&& visit);

    Reporter report_;
    std::vector<std::u16string> lines_;
};
