// Start-up of the PC: host settings read and checked, COM lines opened with
// their UART models and the FOSSIL service, the console and its host view,
// the hooks that tie the DOS layer, the console and the lines together.
#include "platform/machine/machine.h"
#include "platform/machine/machine_internal.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/crt/crt.h"
#include "platform/crt/crt_internal.h"
#include "platform/crt/host.h"
#include "platform/dos/dos.h"
#include "platform/fossil/fossilservice.h"
#include "platform/hw/pcmachine.h"
#include "platform/line/line.h"

namespace {

constexpr std::uint8_t VideoBiosVector = 0x10;
constexpr int HeadlessRows = 25;

std::unique_ptr<Machine> ProcessMachine;

void NewMachine() {
    ProcessMachine = std::make_unique<Machine>();
    BindMachine(ProcessMachine.get());
    SetSoftwareInterrupt(VideoBiosVector, VideoBiosInterrupt);
    InstallFossilService();
}

// A start-up failure: one line on standard error (the view is not up yet
// and nothing has been sent), exit code 1.
[[noreturn]] void StartFailure(std::string_view setting, std::string_view problem) {
    std::string line = "olm: ";
    if (!setting.empty()) {
        line += setting;
        line += ": ";
    }
    line += problem;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    DosExit(1);
}

// The runtime error line: on a line of its own, also when it interrupts
// output in the middle of a line.
void ConsoleWriter(std::string_view line) {
    if (CrtWhereX() != 1) CrtWriteLn("");
    CrtWriteLn(line);
}

void ShowLineNotice(std::string_view text) {
    CrtWriteLn(text);
    CrtHostRefresh(true);
}

void BeforeDelay() {
    PlatformPumpLines();
    CrtHostRefresh(false);
}

// Opens the line of every TAVERN_COMn that is set; true when one of them
// is the process's standard input and output.
bool OpenLines() {
    bool stdioLine = false;
    for (int com = 1; com <= ComPortCount; ++com) {
        std::string name = MachineLineSetting(com);
        std::string value = DosGetEnv(name);
        if (value.empty()) continue;
        LineSettings settings;
        std::string error;
        if (!ParseLineSettings(value, settings, error)) StartFailure(name, error);
        std::unique_ptr<HostLine> line = OpenHostLine(settings, error);
        if (line == nullptr) StartFailure(name, error);
        if (!ProcessMachine->AttachLine(com, std::move(line), settings.base, settings.irq, error))
            StartFailure(name, error);
        if (settings.type == "stdio") stdioLine = true;
    }
    return stdioLine;
}

}  // namespace

void MachineStart() {
    std::string error;
    if (!DosClockSetup(error)) StartFailure({}, error);
    if (!DosDriveSetup(error)) StartFailure({}, error);
    NewMachine();
    PlatformWaitSetup(true);
    SetLineWaitAbort(PlatformLineWaitAbort);
    bool stdioLine = OpenLines();
    if (!CrtHostSetup(stdioLine, error)) StartFailure({}, error);

    // Exit hooks run last-registered first: lines drained, then the dump,
    // then the view given back with the report lines.
    DosAtExit(CrtHostEnd);
    DosAtExit(CrtWriteDump);
    DosAtExit(PlatformDrainLines);
    DosSetConsoleWriter(ConsoleWriter);
    DosSetBeforeWaitHook(BeforeDelay);
    CrtSetWaitHook(PlatformWait);
    CrtSetEndCheck(PlatformEndRequested);
    SetLineNotice(ShowLineNotice);
}

void MachineStartHeadless() {
    std::string error;
    // A bad test clock leaves the system clock; a unit test has no
    // settings to report on.
    DosClockSetup(error);
    DosForgetFolders();
    CrtResetModel(HeadlessRows);
    NewMachine();
    PlatformWaitSetup(false);
    SetLineWaitAbort(PlatformEndRequested);
    DosSetBeforeWaitHook(PlatformPumpLines);
    CrtSetWaitHook(PlatformWait);
    CrtSetEndCheck(PlatformEndRequested);
}

void MachineAttachLine(int com, std::unique_ptr<HostLine> line, int base, int irq) {
    if (ProcessMachine == nullptr) MachineStartHeadless();
    std::string error;
    if (!ProcessMachine->AttachLine(com, std::move(line), base, irq, error)) {
        std::fprintf(stderr, "olm: COM%d: %s\n", com, error.c_str());
        DosExit(1);
    }
}

bool MachineHasLine(int com) { return MachineLine(com) != nullptr; }

std::string MachineLineSetting(int com) { return "TAVERN_COM" + std::to_string(com); }

HostLine* MachineLine(int com) { return ProcessMachine == nullptr ? nullptr : ProcessMachine->Line(com); }
