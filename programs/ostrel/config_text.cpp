/*
 * Splits a DOS start-up file into lines the way DOS reads them, checks whether any line already
 * starts with FILES=120 in any letter case, and builds the rewritten text with that setting.
 * Callers pass the result of splitLines to hasFilesSetting or withFilesSetting, and both match
 * letter case through beginsWith and upperAnsi.
 */
#include "ostrel/config_text.h"

namespace ostrel {

namespace {

constexpr char ctrlZ = 26;
// It is written in mixed case, and hasFilesSetting still finds it later because beginsWith
// upper-cases the line before comparing.
constexpr std::string_view settingLine = "Files=120";

unsigned char upperAnsiByte(unsigned char c) {
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    // The accented small letters sit 0x20 above their capitals, except the division sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    switch (c) {
    case 0x9A:
        return 0x8A; // s caron
    case 0x9C:
        return 0x8C; // oe
    case 0x9E:
        return 0x8E; // z caron
    case 0xFF:
        return 0x9F; // y diaeresis
    default:
        return c;
    }
}

// Only the first prefix.size() bytes are upper-cased and compared, so prefix must be given in
// capitals; "files=120" becomes "FILES=120" and matches.
bool beginsWith(const std::string& line, std::string_view prefix) {
    return upperAnsi(line.substr(0, prefix.size())) == prefix;
}

} // namespace

std::vector<std::string> splitLines(std::string_view bytes) {
    // find gives npos when there is no Ctrl-Z, and substr then keeps every byte.
    bytes = bytes.substr(0, bytes.find(ctrlZ));
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (bytes[i] != '\r') {
            line += bytes[i];
        }
    }
    // Whatever follows the last line feed is a line too, even if only a dropped CR.
    if (!bytes.empty() && bytes.back() != '\n')
        lines.push_back(line);
    return lines;
}

std::string upperAnsi(std::string_view line) {
    std::string upper(line);
    for (char& c : upper)
        c = static_cast<char>(upperAnsiByte(static_cast<unsigned char>(c)));
    return upper;
}

bool hasFilesSetting(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (beginsWith(line, "FILES=120"))
            return true;
    return false;
}

// Lines ["Device=x", "files=40"] become "Device=x\r\nFiles=120\r\n"; an empty list gives
// "Files=120\r\n" alone.
std::string withFilesSetting(const std::vector<std::string>& lines) {
    std::string out;
    bool replaced = false;
    for (const std::string& line : lines) {
        const bool isSetting = beginsWith(line, "FILES=");
        out += isSetting ? std::string(settingLine) : line;
        out += "\r\n";
        replaced = replaced || isSetting;
    }
    if (!replaced)
        out += std::string(settingLine) + "\r\n";
    return out;
}

} // namespace ostrel
