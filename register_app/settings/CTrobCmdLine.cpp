/*
 * Reads the argument words once from left to right: Parse takes the folder switches itself, and
 * ParseParam sets the copy flag.
 */
#include "register_app/settings/CTrobCmdLine.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

void CTrobCmdLine::ParseParam(const std::string& param, bool isSwitch) {
    if (isSwitch)
        copyReceipts = Lower(param) == "bck";
}

void CTrobCmdLine::Parse(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const bool isSwitch = word.size() > 1 && (word[0] == '/' || word[0] == '-');
        if (!isSwitch) {
            ParseParam(word, false);
            continue;
        }
        const std::string name = Lower(word.substr(1));
        if (name == "h" && i + 1 < args.size()) {
            // Skipping past the folder word keeps it from ParseParam, so "/bck /H /data" leaves
            // copyReceipts true. As the last word, "/H" has no folder and counts as an ordinary
            // switch, clearing the flag.
            dataFolder = args[++i];
            continue;
        }
        if (name == "c")
            currentFolder = true;
        ParseParam(word.substr(1), true);
    }
}
