// Fuzz target: the record tool's text form. The first byte picks the record
// kind and which of two things is checked; the rest is the text, or the
// file's bytes. Any text either fails with a line number or gives bytes
// whose printed form parses back to the same bytes; any file's bytes print
// as text that parses back to them. Each input checks one of the two, so
// that an input costs one printing and parsing, not two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/maxlen.h"
#include "tools/fields.h"
#include "tools/textform.h"

namespace {

// The buffers for a file's bytes and for its printed text are kept from
// one input to the next (a parsed record is as large as its file, up to
// 51,200 bytes, and its text larger), so that an input does not allocate
// them again, growing the text step by step.
std::vector<std::uint8_t>& Kept(int which) {
    static std::vector<std::uint8_t> kept[2];
    return kept[which];
}

void ExpectSameAfterPrinting(const RecordKind& kind, const std::vector<std::uint8_t>& bytes) {
    static std::string printed;
    std::vector<std::uint8_t>& again = Kept(1);
    TextFormError error;
    FormatRecordText(kind, bytes, printed);
    if (!ParseRecordText(kind, printed, again, error) || again != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultMaxLen(argc, argv, "-max_len=1024");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto& kinds = RecordKinds();
    const RecordKind& kind = *kinds[data[0] % kinds.size()];
    const bool fileBytes = (data[0] / kinds.size()) % 2 != 0;
    std::vector<std::uint8_t>& bytes = Kept(0);
    if (fileBytes) {
        bytes.assign(data + 1, data + size);
        ExpectSameAfterPrinting(kind, bytes);
        return 0;
    }
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    TextFormError error;
    if (ParseRecordText(kind, text, bytes, error)) {
        ExpectSameAfterPrinting(kind, bytes);
    } else if (error.line < 1 || error.problem.empty()) {
        std::abort();
    }
    return 0;
}
