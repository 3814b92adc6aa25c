/*
 * Builds each receipt by pure arithmetic, so separate processes get equal receipts for the same
 * register and number without exchanging them. Two inverses lead back from an issue time or a
 * price to the receipt, the price one only while numbers stay within 1 to 999. The world's ids
 * cannot be computed this way and travel through a small text file.
 */
#include "tools/register_soak/SoakPlan.h"

#include <fstream>
#include <sstream>

namespace soak {

namespace {
constexpr int64_t kPerRegister = 100'000;
// Numbers must stay below this: register 1's number 1001 would cost 2101, the price of register
// 2's number 1.
constexpr int kPerRegisterPrice = 1000;
}  // namespace

Receipt ReceiptOf(int r, int k) {
    Receipt out;
    out.registerNo = r;
    out.number = k;
    out.issueTime = kIssued + r * kPerRegister + k;
    out.processorTime = out.issueTime + 30;
    switch (k % 5) {
        case 0: out.kind = Kind::Deposit; break;
        case 1: out.kind = Kind::CardSale; break;
        case 2: out.kind = Kind::CardRefund; break;
        case 3: out.kind = Kind::CashSale; break;
        default: out.kind = Kind::CashSaleTwo; break;
    }
    if (out.kind == Kind::Deposit) {
        out.card = true;
        out.paymentCents[0] = 1000;
        out.paymentCents[kCardEntry] = 500;
        return out;
    }
    out.invoice = u"R" + std::u16string(1, char16_t(u'0' + r)) + u"-";
    for (char c : std::to_string(k))
        out.invoice += char16_t(c);
    const bool refund = out.kind == Kind::CardRefund;
    const int64_t price = 100 + kPerRegisterPrice * r + k;
    // One to three lines, each on a different article. Register 1's number 2 is a refund of -1, -2
    // and -1 at 1102, total -4408.
    for (int j = 0; j <= k % 3; ++j) {
        const double quantity = (refund ? -1 : 1) * (1 + (k + j) % 2);
        out.lines.push_back({(k + j) % kArticles, quantity, price});
        out.totalCents += static_cast<int64_t>(quantity) * price;
    }
    out.card = out.kind == Kind::CardSale || refund;
    out.paymentCents[out.card ? kCardEntry : kCashEntry] = out.totalCents;
    return out;
}

std::pair<int, int> OwnerOfPrice(int64_t priceCents) {
    const int64_t rest = priceCents - 100;
    // The smallest valid rest is 1001, register 1's number 1; price 2105 leaves 2005, hence {2,
    // 5}.
    if (rest <= kPerRegisterPrice)
        return {0, 0};
    return {static_cast<int>(rest / kPerRegisterPrice), static_cast<int>(rest % kPerRegisterPrice)};
}

int NumberOf(int r, int64_t issueTime) {
    const int64_t k = issueTime - kIssued - r * kPerRegister;
    // Another register's time falls outside the range: kIssued + 200005 is 5 for register 2, 0 for
    // register 1.
    return k >= 1 && k < kPerRegister ? static_cast<int>(k) : 0;
}

bool WriteWorld(const std::string& path, const World& world) {
    std::ofstream out(path);
    out << "articles";
    for (int32_t a : world.articles)
        out << ' ' << a;
    out << "\ncustomer " << world.customer << "\nregisters " << world.registers << "\n";
    return static_cast<bool>(out);
}

bool ReadWorld(const std::string& path, World& world) {
    std::ifstream in(path);
    std::string line;
    int found = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "articles") {
            for (int32_t& a : world.articles)
                s >> a;
        } else if (key == "customer") {
            s >> world.customer;
        } else if (key == "registers") {
            s >> world.registers;
        } else {
            continue;
        }
        // A missing or unreadable value fails the stream, so its line does not count.
        found += s ? 1 : 0;
    }
    return found == 3;
}

}  // namespace soak
