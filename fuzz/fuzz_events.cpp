// Fuzz target for the events file: the input is a time of day, the last
// event's time and the file's bytes. Choosing the next event must end, and
// a chosen time is the first word of a line of the file; every line read
// alone gives a description whose type and parameter stay within their
// fields and a distance that is never negative. The events file exists once;
// each input's bytes are held in memory as its content.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/maxlen.h"
#include "fuzz/temp_folder.h"
#include "kit/events/eventline.h"
#include "kit/events/events.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

namespace {

std::string fileName;

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    MachineStartHeadless();
    AllocateKitBlocks();
    const std::string dir = FuzzTempFolder("fuzzevents");
    // The folder as a BBS's configuration names it: a drive letter.
    setenv("TAVERN_DRIVE_F", dir.c_str(), 1);
    Config.SystemDir.Set("F:");
    DoorInfo.NodeNumber = 1;
    fileName = dir + "/EVENTS.1";
    std::ofstream(fileName, std::ios::binary);
    FuzzSettleTempFolders();
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckLine(const Str255& line, const Str255& now) {
    const EventLine ev = ParseEventLine(line);
    Check(ev.arg.size() <= 30);
    Check(ev.hasKeyword || ev.type == 0);
    static const Str255 noLastEvent("xx:xx");
    std::int32_t distance = 0;
    if (EventLineQualifies(line, now, noLastEvent, NoEventDistance, distance)) Check(distance >= 0);
}

// Whether some line of the file, cut as the reader cuts it, begins with
// the word time (the session keeps five characters of it). Lines end at
// LF, a CR before it is dropped.
bool SomeLineStartsWith(std::string_view file, const Str255& time, const Str255& now) {
    bool found = false;
    Str255 line;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view whole = file.substr(0, end);
        if (!whole.empty() && whole.back() == '\r') whole.remove_suffix(1);
        line.Assign(whole.substr(0, EventLineMax));
        CheckLine(line, now);
        if (NthWordView(line.view(), 1).substr(0, time.size()) == time.view()) found = true;
        if (end == std::string_view::npos) break;
        file.remove_prefix(end + 1);
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzDefaultMaxLen(argc, argv, "-max_len=1024");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpOnce();
    FuzzedDataProvider in(data, size);
    const int hour = in.ConsumeIntegralInRange(0, 23);
    const int minute = in.ConsumeIntegralInRange(0, 59);
    const int second = in.ConsumeIntegralInRange(0, 59);
    std::memset(static_cast<void*>(Session), 0, sizeof *Session);
    Session->LastEventTime = Str255(in.ConsumeRandomLengthString(6));
    const std::string file = in.ConsumeRemainingBytesAsString();
    DosHoldFileContent(fileName, file);

    DosSetTestClock({2026, 1, 1, hour, minute, second, 0}, 1e-9);
    ChooseNextEvent();
    const Str255 now = TimeText();
    if (!Session->NextEventTime.empty()) Check(SomeLineStartsWith(file, Str255(Session->NextEventTime.view()), now));
    Check(Session->NextEventArg.size() <= 30);
    return 0;
}
