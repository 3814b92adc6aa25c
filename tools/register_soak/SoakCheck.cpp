/*
 * Derives from receipt numbers what a soak run should have left on disk and compares that with the
 * register and company files. Check reads the company files, takes the last number counted in each
 * register's own file, builds the expected receipts from 1 up to it, and follows each stored
 * receipt to its lines, turnover and debt. Stock, customer totals and the indexes come last,
 * judged from sums and lists gathered on the way. RecordFile does the reading, and CheckIndex
 * walks the index trees, whose pages are records too. Faults do not stop the run: they gather in
 * one Findings object under the kinds named below.
 */
#include "tools/register_soak/SoakCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace soak {

// These strings double as the keys passed to Findings::Add, which does not compare them with this
// list. A kind misspelled at a call would be counted under its own spelling, so a change here must
// be made at the calls as well.
const std::vector<std::string> kFaultKinds = {
    "receipts lost",
    "receipts doubled",
    "receipts unknown",
    "receipts not posted",
    "receipts with foreign lines",
    "receipts with wrong lines",
    "line records shared",
    "total mismatches",
    "turnover mismatches",
    "stock mismatches",
    "debt mismatches",
    "customer total mismatches",
    "keyless turnover records",
    "turnover of no receipt",
    "register file gaps",
    "receipts not sent",
    "record file damage",
    "index damage",
};

// The keys passed to Findings::Note: amounts of work done, not faults. They show whether a run
// without faults had anything to check.
const std::vector<std::string> kTallyKinds = {
    "receipts expected",
    "receipts stored",
    "turnover records",
    "card debts",
    "index entries checked",
};

// Each call is counted, but only the first five of a kind keep their detail text. A missing
// company file can raise one finding per receipt, and the cap keeps that readable while Count
// still gives the full number.
void Findings::Add(const std::string& kind, const std::string& detail) {
    ++counts_[kind];
    if (++shown_[kind] <= 5)
        details_.push_back(kind + ": " + detail);
}

// Looks the kind up with find, because operator[] would insert it and could not be used in a const
// method. A kind that was never added counts 0.
int Findings::Count(const std::string& kind) const {
    const auto it = counts_.find(kind);
    return it == counts_.end() ? 0 : it->second;
}

namespace {

// ---- Byte layouts ----------------------------------------------------------

template <class T>
T At(const char* p, size_t offset) {
    // The fields lie at unaligned offsets, such as an int64 at 138, so the bytes are copied out
    // instead of being read through a cast pointer. There is no bounds check: the caller must know
    // that offset plus the size of T lies inside the buffer.
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// Receipt header, 304 bytes.
constexpr size_t kHeaderSize = 304;
// Byte offsets from the start of the record, listed without regard to order. The width is given
// where a field is read: kHdrPayments is eight doubles, 162 to 225, and kHdrInvoice is 30 two-byte
// units, 228 to 287. A wrong type at a call reads into the neighbouring field.
constexpr size_t kHdrPosting = 0, kHdrRegister = 4, kHdrCustomer = 14, kHdrTransaction = 12, kHdrIssue = 138,
                 kHdrSigned = 146, kHdrTotal = 154, kHdrPayments = 162, kHdrInvoice = 228, kHdrSource = 292,
                 kHdrFirstLine = 296, kHdrLineCount = 300;
// Receipt line, 34 bytes.
constexpr size_t kLineSize = 34;
// Price and quantity are doubles, 10 to 17 and 18 to 25; the deleted mark is an int16 and the
// goods number an int32 right after it.
constexpr size_t kLineDeleted = 0, kLineGoods = 2, kLinePrice = 10, kLineQuantity = 18;
// Turnover record, 112 bytes.
constexpr size_t kRopSize = 112;
// kRopGoodsKey is an int32 that ends exactly at the record size, 108 + 4 = 112. A wider read there
// would run into the next record, or past the buffer at the last one.
constexpr size_t kRopKind = 0, kRopNumber = 2, kRopArticle = 10, kRopDocument = 14, kRopQuantity = 30,
                 kRopGoodsKey = 108;
// Premises goods record, 134 bytes.
constexpr size_t kGoodsSize = 134;
constexpr size_t kGoodsMaster = 2, kGoodsStock = 86;
// Customer debt, 87 bytes.
constexpr size_t kDebtSize = 87;
// The amount is a double at an odd offset, 55 to 62, with the int32 date right behind it at 63.
constexpr size_t kDebtPartner = 0, kDebtKind = 4, kDebtDocument = 16, kDebtAmount = 55,
                 kDebtDate = 63;
// Partner's company record, 192 bytes.
constexpr size_t kPartnerSize = 192;
constexpr size_t kPartnerCharged = 100, kPartnerPaid = 108;

// Pads to two digits for file names: 7 gives "07" and 12 gives "12".
std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// A record file in header mode, read whole.
class RecordFile {
    // Room for the header block read from an unfinished layout: more than
    // any file checked here has.
    static constexpr size_t kHeaderRoom = 1016;

public:
    // The file is a 12-byte prefix of three int32 values (record count, record size, header size),
    // then the header, then the records. Where the constructor returns without setting ok_,
    // Count() is 0, so a loop over the records of such a file does nothing.
    RecordFile(const std::filesystem::path& path, size_t recordSize, Findings& f) : path_(path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            f.Add("record file damage", path_.filename().string() + " missing");
            return;
        }
        std::ostringstream s;
        s << in.rdbuf();
        bytes_ = s.str();
        // Zeros no longer than a layout: made by a create that a cut or a
        // kill broke off, and made again by the next open. No records yet,
        // and a header of zeros.
        if (bytes_.size() <= 12 + kHeaderRoom &&
            std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == 0; })) {
            // An empty file takes this path too, because all_of is true for no bytes. The buffer
            // is enlarged to 1028 zero bytes so that Header() can be read even if the file ended
            // inside its prefix; count_ stays 0.
            bytes_.assign(12 + kHeaderRoom, '\0');
            ok_ = true;
            return;
        }
        // Only a short file with some nonzero byte gets here. It must leave before the three
        // prefix values are read.
        if (bytes_.size() < 12) {
            f.Add("record file damage", Name() + " shorter than its prefix");
            return;
        }
        count_ = At<int32_t>(bytes_.data(), 0);
        const int32_t size = At<int32_t>(bytes_.data(), 4);
        header_ = At<int32_t>(bytes_.data(), 8);
        // The caller knows the record size of each file, so another size in the prefix means that
        // the offsets above do not apply and no record can be read.
        if (size != static_cast<int32_t>(recordSize) || header_ < 0 || count_ < 0) {
            f.Add("record file damage", Name() + " prefix " + std::to_string(count_) + "/" + std::to_string(size) +
                                            "/" + std::to_string(header_));
            // Set back to 0 because callers loop up to Count() without asking Ok() first.
            count_ = 0;
            return;
        }
        size_ = recordSize;
        const size_t need = 12 + header_ + size_t(count_) * size_;
        if (bytes_.size() < need) {
            f.Add("record file damage", Name() + " counts " + std::to_string(count_) + " records, holds " +
                                            std::to_string((bytes_.size() - 12 - header_) / size_));
            count_ = static_cast<int>((bytes_.size() - 12 - header_) / size_);
        }
        ok_ = true;
    }
    bool Ok() const { return ok_; }
    int Count() const { return count_; }
    // Call this only when Ok() is true; otherwise the buffer may be shorter than the prefix.
    const char* Header() const { return bytes_.data() + 12; }
    // Records are numbered from 1, and n must lie in 1..Count(), which is not checked here. With a
    // 4-byte header and 34-byte records, record 3 starts at 12 + 4 + 2 * 34 = 84. The pointer
    // leads into bytes_ and is valid only as long as this object.
    const char* Record(int n) const { return bytes_.data() + 12 + header_ + size_t(n - 1) * size_; }
    std::string Name() const { return path_.filename().string(); }

private:
    std::filesystem::path path_;
    std::string bytes_;
    int count_ = 0;
    int header_ = 0;
    size_t size_ = 0;
    bool ok_ = false;
};

// ---- Index files -----------------------------------------------------------

// A key of any kind: numbers as a signed 64-bit value (an unsigned 32-bit
// key keeps its order there), wide text as its code units up to the 0.
struct Key {
    // A key uses one of the two fields and leaves the other at its default, so the same comparison
    // serves both sorts. Keys of different kinds must not be mixed in one list.
    int64_t number = 0;
    std::u16string text;
    bool operator<(const Key& o) const { return number != o.number ? number < o.number : text < o.text; }
    bool operator==(const Key& o) const { return number == o.number && text == o.text; }
    std::string Show() const {
        // An empty text key cannot be told from a number here and shows as 0. Units outside ASCII
        // show as a question mark, which keeps the report plain.
        if (text.empty())
            return std::to_string(number);
        std::string s;
        for (char16_t c : text)
            s += c < 128 ? char(c) : '?';
        return "\"" + s + "\"";
    }
};

// Entries order by key, then by record number, so equal keys still have one fixed order: (5, 2)
// comes before (5, 9), and that before (6, 1). The leaf chain and the descent in CheckIndex both
// rely on it.
struct Entry {
    Key key;
    int32_t record;
    bool operator<(const Entry& o) const {
        if (key < o.key)
            return true;
        if (o.key < key)
            return false;
        return record < o.record;
    }
    bool operator==(const Entry& o) const { return key == o.key && record == o.record; }
};

enum class KeyKind { Signed32, Unsigned32, Signed64, Wide30 };

// A page starts with two int16 values, the leaf flag and the entry count, and its keys start at
// byte 4. The other members say where the record numbers and the links start. A leaf has one link,
// to the next leaf; an inner page has one child more than its capacity in keys.
struct PageFormat {
    size_t pageSize, keyWidth;
    size_t leafRecords, leafNext, leafCapacity;
    size_t innerRecords, innerChildren, innerCapacity;
};

PageFormat FormatOf(KeyKind kind) {
    switch (kind) {
        case KeyKind::Signed32:
        // The numbers must add up. For 4-byte keys a leaf has 4 + 126 * 4 = 508 for the records
        // and 508 + 126 * 4 = 1012 for the link. An inner page has 4 + 84 * 4 = 340, then 340 + 84
        // * 4 = 676, and its 85 children end at 676 + 340 = 1016, the page size.
        case KeyKind::Unsigned32: return {1016, 4, 508, 1012, 126, 340, 676, 84};
        case KeyKind::Signed64: return {1016, 8, 676, 1012, 84, 508, 760, 63};
        case KeyKind::Wide30: return {960, 60, 844, 900, 14, 844, 900, 14};
    }
    return {};
}

Key KeyAt(KeyKind kind, const char* p) {
    Key k;
    switch (kind) {
        case KeyKind::Signed32: k.number = At<int32_t>(p, 0); break;
        case KeyKind::Unsigned32: k.number = At<uint32_t>(p, 0); break;
        case KeyKind::Signed64: k.number = At<int64_t>(p, 0); break;
        case KeyKind::Wide30:
            // A text that fills all 30 units has no terminating 0, so the loop bound ends it.
            // Anything behind a 0 is ignored and cannot make two equal keys differ.
            for (size_t i = 0; i < 30; ++i) {
                const char16_t c = At<char16_t>(p, 2 * i);
                if (c == 0)
                    break;
                k.text += c;
            }
            break;
    }
    return k;
}

// Checks one index file against the entries its records call for:
// every page in range and of a kind it may be, leaves chained in entry
// order, every entry reached from the root by its own (key, record), and
// the entries exactly those wanted. "compared" limits that last comparison
// to the entries for which it is true: an index whose keys the checker
// cannot derive passes one that never is, and then only its structure and
// record numbers are checked. Without reportMissing the wanted entries that
// are missing are returned instead of reported.
std::vector<Entry> CheckIndex(const std::filesystem::path& path, KeyKind kind, const std::vector<Entry>& wanted,
                              int records, Findings& f, const std::function<bool(const Entry&)>& compared = {},
                              bool reportMissing = true) {
    // Structural damage that makes the walk impossible returns early with an empty list, whatever
    // reportMissing says. The caller then gets an index damage finding, and no entry is called
    // missing.
    const PageFormat fmt = FormatOf(kind);
    RecordFile file(path, fmt.pageSize, f);
    const std::string name = file.Name();
    if (!file.Ok())
        return {};
    const int pages = file.Count();
    // The header's first int32 is the root page. 0 stands for an empty tree: the walk is skipped,
    // found stays empty, and the wanted entries all come out as missing.
    const int32_t root = At<int32_t>(file.Header(), 0);
    auto bad = [&](const std::string& what) { f.Add("index damage", name + ": " + what); };
    if (root < 0 || root > pages) {
        bad("root " + std::to_string(root) + " past " + std::to_string(pages) + " pages");
        return {};
    }
    std::vector<Entry> found;
    std::map<int32_t, std::vector<Entry>> leafEntries;
    if (root != 0) {
        auto page = [&](int32_t n) { return file.Record(n); };
        // Down the left edge to the first leaf.
        int32_t n = root;
        // The depth limit ends the walk if inner pages point back to one another; 17 inner levels,
        // depth 0 to 16, are let through.
        for (int depth = 0;; ++depth) {
            const char* p = page(n);
            const int16_t leaf = At<int16_t>(p, 0);
            if (leaf == 1)
                break;
            const int16_t count = At<int16_t>(p, 2);
            if (leaf != 0 || count < 0 || size_t(count) >= fmt.innerCapacity || depth > 16) {
                bad("inner page " + std::to_string(n) + " flag " + std::to_string(leaf) + " count " +
                    std::to_string(count));
                return {};
            }
            // The first child is the left edge, so its chain of leaves starts with the smallest
            // entries.
            n = At<int32_t>(p, fmt.innerChildren);
            // This has to be checked before the next turn, because Record() computes an address
            // from any number.
            if (n < 1 || n > pages) {
                bad("child " + std::to_string(n) + " out of range");
                return {};
            }
        }
        // Pages already visited. A chain that comes back to one of them would otherwise never end.
        std::set<int32_t> seen;
        for (; n != 0;) {
            if (n < 1 || n > pages || !seen.insert(n).second) {
                bad("leaf chain reaches page " + std::to_string(n));
                return {};
            }
            const char* p = page(n);
            const int16_t leaf = At<int16_t>(p, 0), count = At<int16_t>(p, 2);
            if (leaf != 1 || count < 0 || size_t(count) >= fmt.leafCapacity) {
                bad("leaf " + std::to_string(n) + " flag " + std::to_string(leaf) + " count " + std::to_string(count));
                return {};
            }
            for (int i = 0; i < count; ++i) {
                Entry e{KeyAt(kind, p + 4 + i * fmt.keyWidth), At<int32_t>(p, fmt.leafRecords + 4 * i)};
                // found.back() may be the last entry of the previous leaf, so the order is checked
                // across pages as well. An exact duplicate is not out of order; the comparison at
                // the end reports it as an extra entry.
                if (!found.empty() && e < found.back())
                    bad("entry " + e.key.Show() + "/" + std::to_string(e.record) + " on page " + std::to_string(n) +
                        " out of order");
                found.push_back(e);
                leafEntries[n].push_back(e);
            }
            n = At<int32_t>(p, fmt.leafNext);
        }
        // Every entry is where a descent by it leads.
        for (const auto& [leafPage, entries] : leafEntries)
            for (const Entry& e : entries) {
                // The chain alone would not show an entry that a lookup misses, so each one is
                // also sought from the root, as a lookup would do it.
                int32_t m = root;
                for (int depth = 0; depth <= 16; ++depth) {
                    const char* p = page(m);
                    if (At<int16_t>(p, 0) == 1)
                        break;
                    const int16_t count = At<int16_t>(p, 2);
                    // The child index is the number of separators not greater than the entry. With
                    // separators (10, 1) and (20, 4), the entry (20, 3) goes to child 1 and (20,
                    // 4) itself to child 2.
                    int child = 0;
                    for (int i = 0; i < count; ++i) {
                        Entry sep{KeyAt(kind, p + 4 + i * fmt.keyWidth), At<int32_t>(p, fmt.innerRecords + 4 * i)};
                        if (e < sep)
                            break;
                        child = i + 1;
                    }
                    m = At<int32_t>(p, fmt.innerChildren + 4 * child);
                    if (m < 1 || m > pages) {
                        bad("descent to " + e.key.Show() + " reaches page " + std::to_string(m));
                        // 0 marks a descent that has already been reported; the test after the
                        // loop then skips the comparison of pages.
                        m = 0;
                        break;
                    }
                }
                if (m == 0)
                    continue;
                // Ending on another page is accepted if that page holds an equal entry, which
                // happens when an entry is stored twice.
                if (m != leafPage) {
                    const auto it = leafEntries.find(m);
                    const bool there = it != leafEntries.end() &&
                                       std::find(it->second.begin(), it->second.end(), e) != it->second.end();
                    if (!there)
                        bad("entry " + e.key.Show() + "/" + std::to_string(e.record) + " on page " +
                            std::to_string(leafPage) + " is not reached from the root (descent ends at " +
                            std::to_string(m) + ")");
                }
            }
    }
    // Counts what the leaves hold, before the filter, so indexes checked by structure alone add to
    // the tally too.
    f.Note("index entries checked", static_cast<int>(found.size()));
    for (const Entry& e : found)
        if (e.record < 1 || e.record > records)
            bad("entry " + e.key.Show() + " names record " + std::to_string(e.record) + " of " +
                std::to_string(records));
    // The filter is applied to both sides. If it were applied to one, each entry left out would
    // appear as missing or extra.
    std::vector<Entry> have, want;
    for (const Entry& e : found)
        if (!compared || compared(e))
            have.push_back(e);
    for (const Entry& e : wanted)
        if (!compared || compared(e))
            want.push_back(e);
    // set_difference needs sorted ranges, and damaged leaves may have been out of order. It also
    // respects repeats: if one entry is wanted and the index has it twice, the second copy is
    // extra.
    std::sort(have.begin(), have.end());
    std::sort(want.begin(), want.end());
    std::vector<Entry> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
    if (reportMissing)
        for (const Entry& e : missing)
            bad("record " + std::to_string(e.record) + " has no entry " + e.key.Show());
    for (const Entry& e : extra)
        bad("entry " + e.key.Show() + " names record " + std::to_string(e.record) + ", which does not carry it");
    return reportMissing ? std::vector<Entry>{} : missing;
}

// ---- The receipts ------------------------------------------------------------

double Money(const char* p, size_t offset) { return At<double>(p, offset); }
// Rounds because a product may fall just short: 0.29 * 100 is 28.999999999999996, which truncation
// would make 28 and llround makes 29. Comparing cents keeps such residues out of the money checks.
int64_t Cents(double v) { return std::llround(v * 100); }

std::string ReceiptName(int r, int k) { return "register " + std::to_string(r) + " receipt " + std::to_string(k); }

// Receipts 1..counted of one register's own file: its last counted number,
// and whether every one of them is there once, in order.
int CountedInRegister(int r, const std::filesystem::path& folder, Findings& f) {
    RecordFile own(folder / ("TrRac" + Two(r) + ".dat"), kHeaderSize, f);
    if (!own.Ok())
        return 0;
    // The header has a counter of its own beside the record count of the prefix. Records past the
    // counter are not looked at, but a counter past the records cannot be followed. The 0 returned
    // then means that no receipt of this register is expected, and its stored ones are reported as
    // unknown.
    const int counter = At<int32_t>(own.Header(), 0);
    if (counter > own.Count()) {
        f.Add("record file damage", own.Name() + " of register " + std::to_string(r) + " counts " +
                                        std::to_string(counter) + " receipts past its " +
                                        std::to_string(own.Count()) + " records");
        return 0;
    }
    int last = 0;
    for (int n = 1; n <= counter; ++n) {
        const char* h = own.Record(n);
        const int64_t issue = At<int64_t>(h, kHdrIssue);
        if (issue == 0)
            continue;  // a blanked record
        const int k = NumberOf(r, issue);
        if (k != last + 1)
            f.Add("register file gaps", "register " + std::to_string(r) + " record " + std::to_string(n) + " holds " +
                                            std::to_string(k) + " after " + std::to_string(last));
        // Keeps the highest number, so a stray low one does not shift the rest. Numbers 1, 2, 4,
        // 3, 5 give two findings, at 4 and at 3, and 5 fits again. The caller expects all of
        // 1..last, so a number skipped here is still looked for among the stored receipts.
        last = std::max(last, k);
    }
    // What the link says it has sent: "RepTo.dat", one int32.
    std::ifstream sent(folder / "RepTo.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(sent)), std::istreambuf_iterator<char>());
    // If the file is absent or too short for an int32, no comparison is made.
    if (bytes.size() >= 4) {
        const int32_t upTo = At<int32_t>(bytes.data(), 0);
        if (upTo < counter)
            f.Add("receipts not sent", "register " + std::to_string(r) + " sent " + std::to_string(upTo) + " of " +
                                           std::to_string(counter));
    }
    return last;
}

// The header pointer leads into the buffer of the RecordFile it came from, so that object must
// outlive this one.
struct StoredReceipt {
    int record;
    const char* header;
};

}  // namespace

// The company files are not tested with Ok(). An unreadable one counts as having no records, so
// its damage finding is followed by others: without the header file, for example, each expected
// receipt is also lost.
Findings Check(const CheckInput& input) {
    Findings f;
    const auto& dir = input.companyFolder;
    const std::string xx = Two(kPremises);
    RecordFile headers(dir / ("TrRac" + xx + ".dat"), kHeaderSize, f);
    RecordFile lines(dir / ("TrRop" + xx + ".dat"), kLineSize, f);
    RecordFile turnover(dir / ("Rop" + xx + ".dat"), kRopSize, f);
    RecordFile goods(dir / ("Roba" + xx + ".dat"), kGoodsSize, f);
    RecordFile debts(dir / "KupZad.dat", kDebtSize, f);
    RecordFile partners(dir / "Komintt.dat", kPartnerSize, f);

    // Expected: every receipt each register counted.
    std::map<std::pair<int, int>, Receipt> expected;
    // The key is the pair of register and receipt number, because each register numbers its
    // receipts from 1.
    for (const auto& [r, folder] : input.registerFolders) {
        const int last = CountedInRegister(r, folder, f);
        for (int k = 1; k <= last; ++k)
            expected.emplace(std::make_pair(r, k), ReceiptOf(r, k));
    }
    f.Note("receipts expected", static_cast<int>(expected.size()));

    // Stored, by identity.
    std::map<std::pair<int, int>, std::vector<StoredReceipt>> stored;
    for (int n = 1; n <= headers.Count(); ++n) {
        const char* h = headers.Record(n);
        const int64_t issue = At<int64_t>(h, kHdrIssue);
        if (issue == 0)
            continue;
        const int r = At<int16_t>(h, kHdrRegister);
        const int k = NumberOf(r, issue);
        // Such a receipt belongs to no register of this run. It is left out of the maps below, so
        // the posting number it names is not collected and its turnover is reported again as
        // turnover of no receipt.
        if (k == 0 || !input.registerFolders.count(r)) {
            f.Add("receipts unknown", "record " + std::to_string(n) + " register " + std::to_string(r) +
                                          " issued " + std::to_string(issue));
            continue;
        }
        // A list, because the same identity may be stored more than once; each copy keeps its own
        // record number for the checks that follow.
        stored[{r, k}].push_back({n, h});
        f.Note("receipts stored");
    }
    for (const auto& [id, list] : stored) {
        if (list.size() > 1)
            f.Add("receipts doubled", ReceiptName(id.first, id.second) + " stored " + std::to_string(list.size()) +
                                          " times");
        // Covers numbers above the last one the register counted, which a register file that
        // cannot be read makes of all its receipts.
        if (!expected.count(id))
            f.Add("receipts unknown", ReceiptName(id.first, id.second) + " stored, never counted by its register");
    }

    // Turnover by posting number.
    std::map<uint32_t, std::vector<int>> turnoverOf;
    for (int n = 1; n <= turnover.Count(); ++n) {
        const char* t = turnover.Record(n);
        // Kind 0 marks a record that is no live turnover, and it is left out here. The index check
        // below treats it in its own way.
        if (At<int16_t>(t, kRopKind) != 0)
            turnoverOf[At<uint32_t>(t, kRopNumber)].push_back(n);
    }
    f.Note("turnover records", [&] {
        int live = 0;
        for (const auto& [number, list] : turnoverOf)
            live += static_cast<int>(list.size());
        return live;
    }());

    // Debts of the customer, by the receipt record they name.
    std::map<int, std::vector<int>> debtsOf;
    double charged = 0, paid = 0;
    for (int n = 1; n <= debts.Count(); ++n) {
        const char* d = debts.Record(n);
        // Debts of other partners take no part in the sums or in the matching with receipts.
        if (At<int32_t>(d, kDebtPartner) != input.world.customer)
            continue;
        // Keyed by header record number, not by receipt number, since that is what the debt record
        // holds. The sign of the kind then decides the sum: below 0 goes to charged, the rest to
        // paid.
        debtsOf[At<int32_t>(d, kDebtDocument)].push_back(n);
        (At<int16_t>(d, kDebtKind) < 0 ? charged : paid) += Money(d, kDebtAmount);
    }

    std::map<int, int> lineOwner;  // line record -> header record naming it
    std::set<uint32_t> postings;
    std::array<double, kArticles> stock{};
    stock.fill(kInitialStock);
    int cardDebts = 0;
    for (const auto& [id, receipt] : expected) {
        const std::string name = ReceiptName(id.first, id.second);
        // Done before the receipt is looked up, so each expected receipt moves the stock exactly
        // once, whether it was lost, stored or doubled. A lost or doubled posting therefore shows
        // in the stock too.
        for (const Line& l : receipt.lines)
            stock[l.article] -= l.quantity;
        const auto it = stored.find(id);
        if (it == stored.end()) {
            f.Add("receipts lost", name);
            continue;
        }
        // Each copy of a doubled receipt is checked in full, so the second one must have its own
        // lines, turnover and debt.
        for (const StoredReceipt& s : it->second) {
            const char* h = s.header;
            const std::string at = name + " (record " + std::to_string(s.record) + ")";
            // Header against the receipt.
            bool totals = Cents(Money(h, kHdrTotal)) == receipt.totalCents &&
                          At<int64_t>(h, kHdrSigned) == receipt.processorTime &&
                          At<int32_t>(h, kHdrCustomer) == (receipt.card ? input.world.customer : 0) &&
                          At<int16_t>(h, kHdrTransaction) == (receipt.kind == Kind::CardRefund ? 1 : 0);
            // The eight payment amounts are consecutive doubles: entry 3 lies at 162 + 8 * 3 =
            // 186. One deviating entry is enough for a finding.
            for (int e = 0; e < 8; ++e)
                totals &= Cents(Money(h, kHdrPayments + 8 * e)) == receipt.paymentCents[e];
            if (!totals)
                f.Add("total mismatches", at + " total " + std::to_string(Money(h, kHdrTotal)));
            if (At<int32_t>(h, kHdrSource) < 1)
                f.Add("total mismatches", at + " names no record of its register");

            // Its lines.
            const int first = At<int32_t>(h, kHdrFirstLine), count = At<int32_t>(h, kHdrLineCount);
            // Starts from the line count and is then narrowed line by line; a negative count skips
            // the loop and leaves it false.
            bool own = count == static_cast<int>(receipt.lines.size());
            std::set<std::pair<int, int>> foreign;
            if (count > 0 && (first < 1 || first + count - 1 > lines.Count())) {
                f.Add("receipts with wrong lines", at + " names lines " + std::to_string(first) + "+" +
                                                       std::to_string(count) + " past " +
                                                       std::to_string(lines.Count()));
                // With the lines outside the file, the turnover and debt of this copy are not
                // checked either. Its posting number stays out of postings, so that turnover also
                // appears as turnover of no receipt.
                continue;
            }
            for (int j = 0; j < count; ++j) {
                const int n = first + j;
                // emplace leaves an existing owner in place, so the message can name both header
                // records.
                if (const auto [other, inserted] = lineOwner.emplace(n, s.record); !inserted)
                    f.Add("line records shared", "line " + std::to_string(n) + " named by records " +
                                                     std::to_string(other->second) + " and " +
                                                     std::to_string(s.record));
                const char* l = lines.Record(n);
                const int64_t price = Cents(Money(l, kLinePrice));
                // The price alone tells which receipt a line was written for. This is how lines of
                // another receipt are recognised even when their number and place look right.
                const auto owner = OwnerOfPrice(price);
                if (owner != id)
                    foreign.insert(owner);
                // Surplus lines have nothing to be compared with; the count has already made own
                // false. Their prices are still checked for a foreign owner.
                if (j < static_cast<int>(receipt.lines.size())) {
                    const Line& want = receipt.lines[j];
                    own &= At<int16_t>(l, kLineDeleted) == 0 &&
                           At<int32_t>(l, kLineGoods) == input.world.articles[want.article] &&
                           Money(l, kLineQuantity) == want.quantity && price == want.priceCents;
                }
            }
            // Foreign lines take precedence over wrong ones, so a mixed-up receipt gives one
            // finding here instead of two.
            if (!foreign.empty()) {
                std::string from;
                for (const auto& [r, k] : foreign)
                    from += " " + ReceiptName(r, k);
                f.Add("receipts with foreign lines", at + " holds lines of" + from);
            } else if (!own) {
                f.Add("receipts with wrong lines", at + " holds " + std::to_string(count) + " lines");
            }

            // Its turnover.
            const uint32_t posting = At<uint32_t>(h, kHdrPosting);
            if (!receipt.lines.empty()) {
                if (posting == 0) {
                    f.Add("receipts not posted", at);
                } else {
                    // Must come before turnoverOf[posting] is used. That operator adds an empty
                    // list for an unknown number, and the later loop over turnover of no receipt
                    // calls front() on each list whose number is not in postings.
                    postings.insert(posting);
                    // Both maps sum the quantity per goods record, so the order of the records
                    // does not matter. Two lines of one article with 2 and 1 give 3 on both sides,
                    // and the comparison of sizes still demands two records.
                    std::map<int32_t, double> moved, want;
                    for (int t : turnoverOf[posting]) {
                        const char* rec = turnover.Record(t);
                        moved[At<int32_t>(rec, kRopGoodsKey)] += Money(rec, kRopQuantity);
                        if (At<int32_t>(rec, kRopDocument) != s.record)
                            f.Add("turnover mismatches", at + ": turnover " + std::to_string(t) + " names document " +
                                                             std::to_string(At<int32_t>(rec, kRopDocument)));
                        if (At<int32_t>(rec, kRopArticle) != At<int32_t>(rec, kRopGoodsKey))
                            f.Add("turnover mismatches", at + ": turnover " + std::to_string(t) + " article differs");
                    }
                    for (const Line& l : receipt.lines)
                        want[input.world.articles[l.article]] += l.quantity;
                    if (moved != want || turnoverOf[posting].size() != receipt.lines.size())
                        f.Add("turnover mismatches", at + " posted " + std::to_string(turnoverOf[posting].size()) +
                                                         " turnover records under " + std::to_string(posting));
                }
            } else if (posting != 0) {
                // Entered first here too, because the next line may add an empty list for this
                // number.
                postings.insert(posting);
                if (!turnoverOf[posting].empty())
                    f.Add("turnover mismatches", at + " has no lines but turnover under " + std::to_string(posting));
            }

            // Its debt.
            if (receipt.card) {
                // Counts the card receipts whose debt was looked for, not the debt records found.
                ++cardDebts;
                const auto d = debtsOf.find(s.record);
                const int found = d == debtsOf.end() ? 0 : static_cast<int>(d->second.size());
                // A deposit is owed for its first payment entry and its card entry together, other
                // card receipts for the card entry alone. With 5000 in entry 0 and 0 in the card
                // entry, a deposit wants a debt of 5000 cents.
                const int64_t want = receipt.kind == Kind::Deposit
                                         ? receipt.paymentCents[0] + receipt.paymentCents[kCardEntry]
                                         : receipt.paymentCents[kCardEntry];
                if (found != 1)
                    f.Add("debt mismatches", at + " has " + std::to_string(found) + " debts");
                else if (Cents(Money(debts.Record(d->second[0]), kDebtAmount)) != want)
                    f.Add("debt mismatches", at + " debt " +
                                                 std::to_string(Money(debts.Record(d->second[0]), kDebtAmount)));
            }
        }
    }
    f.Note("card debts", cardDebts);
    // The reverse direction: each debt of the customer must name the header record of a stored
    // receipt. This finds debts that the receipts themselves do not lead to.
    for (const auto& [document, list] : debtsOf) {
        const auto owner = std::find_if(stored.begin(), stored.end(), [&](const auto& s) {
            return std::any_of(s.second.begin(), s.second.end(), [&](const StoredReceipt& r) {
                return r.record == document;
            });
        });
        if (owner == stored.end())
            f.Add("debt mismatches", "debt record " + std::to_string(list.front()) + " names receipt record " +
                                         std::to_string(document) + ", which holds no receipt of the soak");
    }

    // Stock of every article.
    for (int a = 0; a < kArticles; ++a) {
        // The world holds record numbers of the goods file, the same values that the lines and the
        // turnover carry as their goods number.
        const int32_t rec = input.world.articles[a];
        if (rec < 1 || rec > goods.Count()) {
            f.Add("stock mismatches", "article record " + std::to_string(rec) + " missing");
            continue;
        }
        const double have = Money(goods.Record(rec), kGoodsStock);
        // Quantities are not turned into cents, and adding up many doubles leaves small residues,
        // so a tolerance takes the place of equality.
        if (std::fabs(have - stock[a]) > 1e-6)
            f.Add("stock mismatches", "article " + std::to_string(rec) + " holds " + std::to_string(have) +
                                          ", the receipts say " + std::to_string(stock[a]));
    }

    // The customer's totals are its debts.
    if (input.world.customer >= 1 && input.world.customer <= partners.Count()) {
        // The partner number is also the record number in this file, which is why the range is
        // tested first.
        const char* p = partners.Record(input.world.customer);
        if (Cents(Money(p, kPartnerCharged)) != Cents(charged) || Cents(Money(p, kPartnerPaid)) != Cents(paid))
            f.Add("customer total mismatches",
                  "charged " + std::to_string(Money(p, kPartnerCharged)) + " paid " +
                      std::to_string(Money(p, kPartnerPaid)) + ", its debts say " + std::to_string(charged) + " " +
                      std::to_string(paid));
    } else {
        f.Add("customer total mismatches", "customer record " + std::to_string(input.world.customer) + " missing");
    }

    // Turnover that no receipt names.
    for (const auto& [number, list] : turnoverOf)
        if (!postings.count(number))
            f.Add("turnover of no receipt", std::to_string(list.size()) + " records under turnover number " +
                                                std::to_string(number) + ", first " + std::to_string(list.front()));

    // The indexes of the posting.
    std::vector<Entry> byTime, byInvoice;
    // The wanted entries come from the records as they stand, including unknown and doubled
    // receipts: an index must match its file even where the file itself is wrong. Blanked headers
    // must have no entry.
    for (int n = 1; n <= headers.Count(); ++n) {
        const char* h = headers.Record(n);
        if (At<int64_t>(h, kHdrIssue) == 0)
            continue;
        byTime.push_back({KeyAt(KeyKind::Signed64, h + kHdrSigned), n});
        byInvoice.push_back({KeyAt(KeyKind::Wide30, h + kHdrInvoice), n});
    }
    CheckIndex(dir / ("TrRac" + xx + ".idx"), KeyKind::Signed64, byTime, headers.Count(), f);
    CheckIndex(dir / ("TrRacInv" + xx + ".idx"), KeyKind::Wide30, byInvoice, headers.Count(), f);

    std::vector<Entry> byNumber, byGoods;
    for (int n = 1; n <= turnover.Count(); ++n) {
        const char* t = turnover.Record(n);
        // A record of kind 0 is wanted in the goods index under key 0 and must not be in the
        // number index. An entry for it there is reported as index damage.
        if (At<int16_t>(t, kRopKind) == 0) {
            byGoods.push_back({Key{0, {}}, n});
            continue;
        }
        byNumber.push_back({Key{At<uint32_t>(t, kRopNumber), {}}, n});
        byGoods.push_back({Key{At<int32_t>(t, kRopGoodsKey), {}}, n});
    }
    // A live turnover record missing from either index is keyless: nothing
    // finds it, and a reindex would make it turnover.
    std::set<int> keyless;
    // reportMissing is false so that a missing entry is counted as a keyless record and not as
    // index damage. Extra entries and broken pages are still reported as damage.
    for (const Entry& e : CheckIndex(dir / ("RopStp" + xx + ".idx"), KeyKind::Unsigned32, byNumber, turnover.Count(),
                                     f, {}, false))
        keyless.insert(e.record);
    for (const Entry& e :
         CheckIndex(dir / ("RopRb" + xx + ".idx"), KeyKind::Signed32, byGoods, turnover.Count(), f, {}, false))
        keyless.insert(e.record);
    // The set holds a record once even if both indexes lack it. The kind is shown because a record
    // of kind 0 can be listed here too, when the goods index lacks its entry under key 0.
    for (int n : keyless) {
        const char* t = turnover.Record(n);
        f.Add("keyless turnover records",
              "turnover record " + std::to_string(n) + " kind " + std::to_string(At<int16_t>(t, kRopKind)) +
                  " under number " + std::to_string(At<uint32_t>(t, kRopNumber)));
    }

    std::vector<Entry> byMaster;
    // No record is skipped here: each one in the goods file must have its entry, whatever its key.
    for (int n = 1; n <= goods.Count(); ++n)
        byMaster.push_back({Key{At<int32_t>(goods.Record(n), kGoodsMaster), {}}, n});
    CheckIndex(dir / ("Roba" + xx + ".idx"), KeyKind::Signed32, byMaster, goods.Count(), f);

    // Customer debts: the date index in full, the others by their structure
    // (their keys depend on the card entries of another table).
    std::vector<Entry> byDate;
    for (int n = 1; n <= debts.Count(); ++n) {
        const char* d = debts.Record(n);
        // All partners count here, unlike in the sums above, because the index covers the whole
        // file. Only a record with partner 0 is expected to have no entry.
        if (At<int32_t>(d, kDebtPartner) != 0)
            byDate.push_back({Key{At<int32_t>(d, kDebtDate), {}}, n});
    }
    CheckIndex(dir / "KupZadDa.idx", KeyKind::Signed32, byDate, debts.Count(), f);
    const auto never = [](const Entry&) { return false; };
    // The wanted list is empty, so without the filter each entry found would be reported as one
    // its record does not carry. The record count is still passed and bounds the numbers the
    // entries name.
    CheckIndex(dir / "KupZadSt.idx", KeyKind::Unsigned32, {}, debts.Count(), f, never);
    CheckIndex(dir / "KupZadVa.idx", KeyKind::Signed32, {}, debts.Count(), f, never);
    CheckIndex(dir / "KupZadFa.idx", KeyKind::Signed32, {}, debts.Count(), f, never);
    CheckIndex(dir / "KupZadKr.idx", KeyKind::Signed32, {}, debts.Count(), f, never);
    return f;
}

}  // namespace soak
