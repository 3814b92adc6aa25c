#pragma once
// A notice a settings page shows beside one of its controls: a balloon with
// a title string and an icon. The page logic produces them, the page shows
// them.
#include <functional>
#include <string>

namespace settings {

constexpr unsigned kTitleNotice = 130;  // "Obaveštenje"
constexpr unsigned kTitleError = 131;   // "Greška"

constexpr int kIconInformation = 1;
constexpr int kIconError = 3;

struct PageNotice {
    int control = 0;
    unsigned title = kTitleError;
    int icon = kIconError;
    std::u16string text;
};

using NoticeSink = std::function<void(const PageNotice&)>;

}  // namespace settings
