#pragma once
// What the index check found. The check reads a bounded number of pages and
// reports what it sees instead of throwing.
#include <functional>
#include <string>
#include <vector>

struct IndexFinding {
    enum class Severity { Error, Warning };
    Severity severity;
    int page;  // 0: the file or its header
    std::string text;
};

struct IndexCheckReport {
    std::vector<IndexFinding> findings;
    int pages = 0;    // in the file
    int depth = 0;    // levels from the root to the leaves; 0 when empty
    int leaves = 0;   // reachable
    long entries = 0; // in the reachable leaves

    bool Clean() const { return findings.empty(); }
    bool HasErrors() const {
        for (const IndexFinding& f : findings)
            if (f.severity == IndexFinding::Severity::Error)
                return true;
        return false;
    }
    std::string Text() const {
        std::string out;
        for (const IndexFinding& f : findings)
            out += (f.severity == IndexFinding::Severity::Error ? "error" : "warning") +
                   std::string(" page ") + std::to_string(f.page) + ": " + f.text + "\n";
        return out;
    }
};

// The keys a table files for record r of its record file, blank markers
// included; the check compares them with the index.
template <class K>
using RecordKeysFn = std::function<void(int record, std::vector<K>& keys)>;
