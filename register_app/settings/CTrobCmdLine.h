#pragma once
// The register's command line. '/' and '-' begin a switch; the word after
// "/H" (or "-H") is the data folder and never a switch, since Linux paths
// begin with '/'. The last switch decides "bck": "/bck /x" copies nothing.
#include <optional>
#include <string>
#include <vector>

struct CTrobCmdLine {
    bool copyReceipts = false;
    // The folder after "/H", when given; "/C" asks for the current folder.
    std::optional<std::string> dataFolder;
    bool currentFolder = false;

    // argv without the program's name.
    void Parse(const std::vector<std::string>& args);
    // One word; isSwitch when it began with '/' or '-' (stripped).
    void ParseParam(const std::string& param, bool isSwitch);
};
