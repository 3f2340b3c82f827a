// Fuzz target for the local ANSI emulation: any byte stream ends as text
// or console operations. After every byte the cursor is inside the text
// area, the text area is where it was, the pending sequence stays within
// its bound, the status rows hold what the status line drew and no byte of
// video memory past the screen's rows has changed.
#include <emmintrin.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "fuzz/maxlen.h"
#include "fuzz/no_status_folder.h"
#include "kit/console/ansi.h"
#include "kit/console/ansi_internal.h"
#include "kit/console/statusline.h"
#include "kit/session/globals.h"
#include "kit/session/globals_internal.h"
#include "platform/crt/console_state.h"
#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

constexpr std::size_t RowBytes = 160;
constexpr std::uint8_t FormFeed = 12;

void StartOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    MachineStartHeadless();
    // The status line shows the clock and the free memory: both held still.
    DosSetTestClock({2026, 1, 1, 12, 0, 0, 0}, 1e-9);
    CrtSetMemAvailKb(640);
    ResetKitState();
    FuzzNoStatusFolder();
    Session = new SessionRecord{};
    Session->StatusPage = 1;
    Config.StatusForeground = 15;
    Config.StatusBackground = 1;
    DoorInfo.UserName.Set("FUZZY USER");
    DoorInfo.SecondsLeft = 3600;
}

// The screen an input starts on: a fresh one of its rows with the status
// line drawn when it is on, the text area as the window. Each of the four
// is made once and copied for every input that starts on it (the page
// length does not show on the status line).
const ScreenModel& StartScreen(int rows, int top) {
    static std::optional<ScreenModel> made[2][2];
    std::optional<ScreenModel>& screen = made[rows == 50][top > 1];
    if (!screen) {
        CrtResetModel(rows);
        if (DoorInfo.StatusLineOn) DrawStatusLine();
        CrtWindow(1, top, 80, rows);
        screen = BoundScreen();
    }
    return *screen;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// The status rows after every byte: 320 bytes compared sixteen at a time in
// line. This is the target's own check, reading the screen's memory and its
// own copy of the rows within their sizes, and the sanitizers do not check
// its loads and pointer steps: the sanitizer's memcmp looks up both ranges
// in shadow memory first, which for so few bytes after every byte cost more
// than the comparison. The kit's code keeps all its checks.
[[clang::no_sanitize("address", "undefined")]] bool SameRows(const std::uint8_t* a, const std::uint8_t* b,
                                                             std::size_t n) {
    static_assert(RowBytes % 16 == 0);
    __m128i differ = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 16)
        differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xFFFF;
}

}  // namespace

// A sequence is at most 50 bytes and a screen 50 rows: 512 bytes hold many
// of both, and each byte costs a pass through the emulation and its checks.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultMaxLen(argc, argv, "-max_len=512");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartOnce();
    if (size == 0) return 0;
    // The first byte picks the set-up: status line shown, 25 or 50 lines,
    // caller page length.
    const bool fifty = data[0] & 2;
    const int rows = fifty ? 50 : 25;
    DoorInfo.StatusLineOn = data[0] & 1;
    DoorInfo.PageLength = static_cast<std::uint8_t>(data[0] >> 2);
    Config.Lines25 = !fifty;
    Config.Lines50 = fifty;
    Session->ScreenLines = static_cast<std::uint8_t>(rows);
    const int top = DoorInfo.StatusLineOn ? 3 : 1;
    BoundScreen() = StartScreen(rows, top);
    ResetAnsiState();

    // Read through the model, not taken as a program's video memory: that
    // would be memory written behind the model's back, which every mode
    // set must clear whole.
    const std::uint8_t* video = std::as_const(BoundScreen()).Video();
    const std::size_t screenBytes = rows * RowBytes;
    // Copies kept between inputs, so that no input allocates them.
    static std::vector<std::uint8_t> status, beyond;
    status.assign(video, video + (top - 1) * RowBytes);
    beyond.assign(video + screenBytes, video + VideoMemorySize);
    auto checkBeyond = [&] { Check(std::memcmp(video + screenBytes, beyond.data(), beyond.size()) == 0); };
    for (std::size_t i = 1; i < size; ++i) {
        // The memory past the rows is large: it is compared before each byte
        // that may clear the screen (form feed, the J of ESC [ 2 J), which
        // would blank a stray write there again, and at the end.
        if (data[i] == FormFeed || data[i] == 'J') checkBeyond();
        LocalAnsiChar(data[i]);
        Check(AnsiState.Pending.size() <= 50);
        Check(CrtWindowTop() == top && CrtWindowBottom() == rows);
        const int x = CrtWhereX(), y = CrtWhereY();
        Check(x >= 1 && x <= 80);
        Check(y >= 1 && y <= rows - top + 1);
        Check(CrtScreenRows() == rows);
        Check(SameRows(video, status.data(), status.size()));
    }
    checkBeyond();
    return 0;
}
