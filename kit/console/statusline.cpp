// The two-row status line, drawn straight into the screen cells through
// the video services in the configured status colours, outside the local text
// area; and the small video services around it.
#include "kit/console/statusline.h"
#include "kit/console/statusline_internal.h"

#include <string>
#include <string_view>

#include "kit/output/localcode.h"
#include "kit/session/globals.h"
#include "kit/util/text.h"
#include "platform/crt/crt.h"
#include "platform/hw/pc.h"

namespace {

constexpr std::uint8_t VideoInterrupt = 0x10;
constexpr std::uint16_t HiddenCursorShape = 0x2607;
constexpr std::uint16_t NormalCursorShape = 0x0506;
constexpr int Columns = 80;
constexpr int TextAreaTop = 3;
constexpr int ChatNameColumn = 7;
constexpr std::uint8_t IncomingCallPage = 16;
constexpr int NameWidth = 30;

// A row's worth of blanks, cut to length (no text is built for them).
constexpr std::string_view Blanks = "                                                                                ";
static_assert(Blanks.size() == 80);

Str255 Spaces(int n) { return Str255(Blanks.substr(0, static_cast<std::size_t>(n))); }

Str255 Fit(const Str255& text, int width) { return FitText(text, width, true); }

// One asterisk per character of a password.
Str255 Masked(const Str255& password, int width) { return Fit(Str255(std::string(password.size(), '*')), width); }

Str255 Location() { return Fit(Str255(DoorInfo.UserLocation.view()), NameWidth); }

Str255 FreeMemory() { return Fit(LongToText(static_cast<std::int32_t>(CrtMemAvailKb()), 0) + "k", 10); }

// Bytes as a whole number, then the file count in brackets.
Str255 Transfer(double bytes, std::int32_t files) {
    return Fit(RealToText(bytes, 0) + "(" + LongToText(files, 0) + ")", 16);
}

// Event names by type; the types that carry a parameter show it and a space.
struct EventName {
    const char* name;
    bool withArg;
};
constexpr EventName EventNames[10] = {
    {" No Event ", false},      {" BBS Reset ", false},     {" Exit BBS ", false}, {" Online Door ", true},
    {" Cd Start Track:", true}, {" Cd Stop", false},        {" Type ", true},      {" Offline Door ", true},
    {" Beep ", true},           {" Forced Logoff ", false},
};

Str255 NextEventText() {
    unsigned type = Session->NextEventType & 0x0F;
    if (type >= 10) return Str255();
    Str255 text(Session->NextEventTime.view());
    text += EventNames[type].name;
    if (EventNames[type].withArg) {
        text += Session->NextEventArg.view();
        text += ' ';
    }
    return text;
}

Str255 LocationPage(const Str255& right) { return " Location:" + Location() + right; }

std::uint8_t StatusAttr() { return static_cast<std::uint8_t>(Config.StatusForeground + 16 * Config.StatusBackground); }

// The status background with the blink bit, which blinks since every
// redraw switches blinking on.
std::uint8_t AlertAttr() {
    return static_cast<std::uint8_t>(Config.AlertForeground + 16 * (Config.StatusBackground + 8));
}

void VideoBios(Registers& r) { Intr(VideoInterrupt, r); }

void SetCursorShape(std::uint16_t shape) {
    Registers r;
    r.set_ah(0x01);
    r.cx = shape;
    VideoBios(r);
}

}  // namespace

Str255 StatusRow1() {
    Str255 row(" User:");
    row += Fit(Str255(DoorInfo.UserName.view()), NameWidth);
    row += "     Time:";
    row += LongToText(DoorInfo.SecondsLeft / 60, 10);
    row += "        Flags: [";
    row += DoorInfo.Emulation == "ANS" ? 'A' : 'a';
    row += DoorInfo.SysopFlagS ? 'S' : 's';
    row += DoorInfo.SysopFlagC ? 'C' : 'c';
    row += DoorInfo.CaptureOn ? 'Q' : 'q';
    row += DoorInfo.SysopFlagF || DoorInfo.ForceFlagF ? 'F' : 'f';
    row += "-] ";
    return row;
}

Str255 StatusRow2(std::uint8_t page) {
    switch (page) {
    case 1: return LocationPage(" Heap memory: " + FreeMemory() + Spaces(16));
    case 2:
        return LocationPage(" UL:" + Transfer(DoorInfo.UploadBytes, DoorInfo.UploadFiles) +
                            " DL:" + Transfer(DoorInfo.DownloadBytes, DoorInfo.DownloadFiles));
    case 3: return LocationPage(" Next event:" + Fit(NextEventText(), 28));
    case 4:
        return LocationPage(" ConfAxx: [" + Fit(Str255(DoorInfo.AccessGroup.view()), 3) + "] Securitylevel: [" +
                            IntToText(DoorInfo.SecurityLevel, 3) + "]    ");
    case 9:
        return " Hidden: " + Str255(DoorInfo.Hidden ? "Yes" : "No ") + " Lines:" + IntToText(DoorInfo.PageLength, 3) +
               Spaces(58);
    case 10:
        return " Password:" + Masked(Str255(DoorInfo.Password.view()), NameWidth) + " Heap memory: " + FreeMemory() +
               Spaces(16);
    case 11:
        return " System password:" + Masked(Str255(Config.SysopPassword.view()), 15) + Spaces(31) + FreeMemory() +
               Spaces(7);
    case 12:
        return " System password:" + Masked(Str255(Config.SecondPassword.view()), 15) + Spaces(31) + FreeMemory() +
               Spaces(7);
    case 14:
        return " Newuser password:" + Masked(Str255(Config.NewUserPassword.view()), 15) +
               " VIP password:" + Masked(Str255(Config.VipPassword.view()), 15) + Spaces(1) + FreeMemory() + Spaces(7);
    case IncomingCallPage: return Spaces(40) + " Heap memory: " + FreeMemory() + Spaces(16);
    default: return LocationPage(Spaces(23) + FreeMemory() + Spaces(7));
    }
}

void DrawStatusLine() {
    CursorHidden();
    if (DoorInfo.StatusLineOn) {
        std::uint8_t attr = CrtTextAttr();
        int x = CrtWhereX();
        int y = CrtWhereY();
        int lastRow = Session->ScreenLines;
        CrtWindow(1, 1, Columns, lastRow);
        EnableBlink();
        CrtGotoXY(1, 1);
        WriteAttrText(StatusAttr(), StatusRow1());
        CrtGotoXY(1, 2);
        WriteAttrText(StatusAttr(), StatusRow2(Session->StatusPage));
        if (Session->StatusPage == IncomingCallPage) {
            CrtGotoXY(1, 2);
            WriteAttrText(AlertAttr(), " INCOMMING CALL!");
            EnableBlink();
        }
        CrtGotoXY(ChatNameColumn, 1);
        if (DoorInfo.ChatRequest) {
            WriteAttrText(AlertAttr(), Fit(Str255(DoorInfo.UserName.view()), NameWidth));
            EnableBlink();
        }
        CrtWindow(1, TextAreaTop, Columns, lastRow);
        CursorNormal();
        CrtGotoXY(x, y);
        CrtSetTextAttr(attr);
    }
    CursorNormal();
}

void BlankStatusRows() {
    std::uint8_t attr = CrtTextAttr();
    int lastRow = Session->ScreenLines;
    CrtWindow(1, 1, Columns, lastRow);
    Str255 blank = "@X00" + Spaces(Columns);
    LocalCodeText(blank);
    LocalCodeText(blank);
    if (DoorInfo.StatusLineOn) CrtWindow(1, TextAreaTop, Columns, lastRow);
    CrtSetTextAttr(attr);
}

// Column 80 does not advance, so the rest of a longer text overwrites it;
// the video service writes the whole text and moves the cursor once.
void WriteAttrText(std::uint8_t attr, const Str255& text) { VideoWriteAttrText(attr, text.view()); }

void CursorHidden() { SetCursorShape(HiddenCursorShape); }

void CursorNormal() { SetCursorShape(NormalCursorShape); }

void EnableBlink() {
    Registers r;
    r.ax = 0x1003;
    r.set_bl(1);
    VideoBios(r);
}

void SetBorderColour(std::uint8_t colour) {
    Registers r;
    r.ax = 0x1001;
    r.set_bh(colour);
    VideoBios(r);
}
