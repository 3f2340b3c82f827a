/*
 * Builds a caller's line key by key, then turns the finished line into a name or into the answer
 * to show. Key keeps and echoes the same characters, and leaves a flag for CheckName when some
 * were dropped.
 */
#include "board/nameprompt.h"

namespace {

constexpr char Backspace = 8;
constexpr char Delete = 127;
constexpr char Enter = 13;
// More than this is not kept: the check only needs to know it was too long.
constexpr std::size_t KeptLength = 80;

bool Printable(unsigned char c) { return c >= 32 && c != 127; }

}  // namespace

bool NameLine::Key(char key, std::string& echo) {
    if (key == Enter) return true;
    if (key == Backspace || key == Delete) {
        if (!text.empty()) {
            text.pop_back();
            echo += "\b \b";
        }
        return false;
    }
    if (!Printable(static_cast<unsigned char>(key))) return false;
    if (text.size() >= KeptLength) {
        // An 81st character is neither kept nor echoed, so a backspace still rubs out the
        // character last shown.
        overflowed = true;
        return false;
    }
    text.push_back(key);
    echo.push_back(key);
    return false;
}

std::string CheckName(const NameLine& line, std::string& problem) {
    const std::size_t first = line.text.find_first_not_of(' ');
    if (first == std::string::npos) {
        problem = "Please type your name, then press Enter.";
        return {};
    }
    // For "  Ann " first is 2 and the last letter is at 4, so 4 + 1 - 2 = 3 characters are kept.
    const std::string name = line.text.substr(first, line.text.find_last_not_of(' ') + 1 - first);
    if (line.overflowed || name.size() > NameWidth) {
        problem = "That name is too long: at most " + std::to_string(NameWidth) + " characters, please.";
        return {};
    }
    // The name can end up in a message header, where MessageForCaller would act on an @X colour
    // code spelled by it.
    if (name.find('@') != std::string::npos) {
        problem = "A name cannot hold \"@\": please type it without.";
        return {};
    }
    problem.clear();
    return name;
}
