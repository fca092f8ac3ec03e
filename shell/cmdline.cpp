// The command-line grammar: program name, an optional switch group, one path.
#include "shell/cmdline.h"

namespace {

constexpr char16_t kSpace = u' ';
constexpr char16_t kQuote = u'"';

// A digest named between the brackets: its byte is 1, and the command line chooses them all.
void chooseDigest(CommandLineRequest& request, uint8_t CommandLineRequest::*byte) {
    request.*byte = 1;
    request.cmdLineDigests = true;
}

// Applies the letters of one switch group to the request. A digest's letter between the
// brackets chooses it, and the command line then decides them all; outside them c and s are
// switches of their own.
void applySwitchLetters(std::u16string_view letters, CommandLineRequest& request) {
    bool inSelection = false;
    for (char16_t letter : letters) {
        switch (letter) {
        case u'[': inSelection = true; break;
        case u']': inSelection = false; break;
        case u'c':
            if (inSelection) {
                chooseDigest(request, &CommandLineRequest::cmdLineCrc32);
            } else {
                request.autoCalculate = true;
            }
            break;
        case u'm':
            if (inSelection) chooseDigest(request, &CommandLineRequest::cmdLineMd5);
            break;
        case u's':
            if (inSelection) {
                chooseDigest(request, &CommandLineRequest::cmdLineSha1);
            } else {
                request.autoCalculate = true;
                request.saveAfterJob = true;
            }
            break;
        case u'x':
            request.autoCalculate = true;
            request.exitAfterJob = true;
            break;
        default: break; // capitals and every other character are ignored
        }
    }
}

} // namespace

CommandLineRequest parseCommandLine(std::u16string_view line) {
    CommandLineRequest request;
    if (line.empty()) return request;

    // The program name ends at the next quote when it begins with one, else at the first
    // space; the search starts at the second character either way.
    const char16_t nameEnd = line[0] == kQuote ? kQuote : kSpace;
    const size_t delimiter = line.find(nameEnd, 1);
    if (delimiter == std::u16string_view::npos) return request;
    size_t position = delimiter + 1;

    while (position < line.size() && line[position] == kSpace) ++position;
    if (position == line.size()) return request;

    if (line[position] == u'-') {
        const size_t groupStart = position + 1;
        size_t groupEnd = line.find(kSpace, groupStart);
        if (groupEnd == std::u16string_view::npos) groupEnd = line.size();
        applySwitchLetters(line.substr(groupStart, groupEnd - groupStart), request);
        // Only the one space that ends the group is consumed.
        position = groupEnd < line.size() ? groupEnd + 1 : groupEnd;
    }

    const std::u16string_view rest = line.substr(position);
    if (!rest.empty() && rest[0] == kQuote) {
        const size_t closing = rest.find(kQuote, 1);
        if (closing == std::u16string_view::npos) return request; // unclosed: nothing loaded
        request.path = std::u16string(rest.substr(1, closing - 1));
    } else {
        request.path = std::u16string(rest.substr(0, rest.find(kSpace)));
    }
    request.hasPath = true;
    return request;
}
