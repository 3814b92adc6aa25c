#pragma once
// What every receipt of the soak says, worked out from its register and
// number alone: the register process stores it, the checker expects it.
// Nothing here knows the project's record classes, so the checker's idea of
// a receipt does not come from the code it checks.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace soak {

inline constexpr int kYear = 2026;
inline constexpr int kCompany = 1;
inline constexpr int kPremises = 1;
inline constexpr int kCardEntry = 2;   // the premises' card-payment entry
inline constexpr int kCashEntry = 1;
inline constexpr double kInitialStock = 100'000;
inline constexpr int kArticles = 3;
inline constexpr int kTaxLabel = 1;
inline constexpr float kTaxRate = 20;
// A register's exit when all its receipts are up but --fail-at was never met.
inline constexpr int kFailNotReached = 97;
inline constexpr int64_t kIssued = 1'767'261'000;  // 2026-01-01, local morning

// The premises goods records and the customer's company record, as the
// seeding made them; the register and the checker are told them.
struct World {
    std::array<int32_t, kArticles> articles{};
    int32_t customer = 0;
    int registers = 0;
};
// "world.txt" in the soak's root: "articles A B C", "customer C",
// "registers N", a line each. Read gives false when a value is missing.
bool WriteWorld(const std::string& path, const World& world);
bool ReadWorld(const std::string& path, World& world);

struct Line {
    int article;      // index into World::articles
    double quantity;  // negative on a refund, as stored
    int64_t priceCents;
};

enum class Kind { CardSale, CardRefund, CashSale, CashSaleTwo, Deposit };

struct Receipt {
    int registerNo = 0;
    int number = 0;  // 1.. within its register
    Kind kind = Kind::CashSale;
    int64_t issueTime = 0;
    int64_t processorTime = 0;
    std::u16string invoice;  // empty for a deposit
    std::vector<Line> lines;
    int64_t totalCents = 0;                   // negative on a refund
    std::array<int64_t, 8> paymentCents{};    // by payment entry, as stored
    bool card = false;                        // the customer's card is on it
};

// Receipt k of register r. Every line's price in cents is unique to its
// receipt (100 + 1000 r + k), so a line found under another receipt names
// the receipt it came from.
Receipt ReceiptOf(int r, int k);
// The receipt a line's price belongs to: (register, number), or {0, 0}.
std::pair<int, int> OwnerOfPrice(int64_t priceCents);
// The identity a register and an issue time stand for: its number, or 0.
int NumberOf(int r, int64_t issueTime);

}  // namespace soak
