// The two-row status line, drawn straight into the screen cells through
// the video services in the configured status colours, outside the local text
// area; and the small video services around it.
#include "kit/console/statusline.h"
#include "kit/console/statusline_internal.h"

#include <algorithm>
#include <cstring>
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

// A row's worth of blanks (no text is built for them).
constexpr std::string_view Blanks = "                                                                                ";
static_assert(Blanks.size() == Columns);

// A row's text written in place, piece after piece, cut at 255 characters
// as a counted string is. A field fitted to its columns is cut or padded
// where it stands, so no piece is copied into a text of its own first: the
// rows are built again at every clear of the screen.
class RowText {
public:
    static constexpr std::size_t Capacity = Str255::Capacity;

    RowText& Add(std::string_view s) {
        const std::size_t n = std::min(s.size(), Capacity - size_);
        std::memcpy(ch_ + size_, s.data(), n);
        size_ += n;
        return *this;
    }
    RowText& Add(char c) { return Repeat(c, 1); }
    RowText& Repeat(char c, std::size_t count) {
        const std::size_t n = std::min(count, Capacity - size_);
        std::memset(ch_ + size_, c, n);
        size_ += n;
        return *this;
    }
    RowText& Spaces(int n) { return Repeat(' ', static_cast<std::size_t>(n)); }
    // What was added from start on, cut or padded with blanks to width
    // columns, as FitText(text, width, true) fits a text.
    RowText& FitFrom(std::size_t start, int width) {
        const std::size_t end = std::min(start + static_cast<std::size_t>(width), Capacity);
        if (size_ > end) size_ = end;
        return Repeat(' ', end - size_);
    }
    RowText& AddFit(std::string_view s, int width) {
        const std::size_t start = size_;
        return Add(s.substr(0, static_cast<std::size_t>(width))).FitFrom(start, width);
    }
    std::size_t size() const { return size_; }
    std::string_view view() const { return std::string_view(ch_, size_); }
    Str255 Text() const {
        Str255 text;
        text.Assign(view());
        return text;
    }

private:
    char ch_[Capacity];
    std::size_t size_ = 0;
};

// One asterisk per character of a password.
RowText& AddMasked(RowText& row, std::string_view password, int width) {
    const std::size_t start = row.size();
    return row.Repeat('*', std::min(password.size(), static_cast<std::size_t>(width))).FitFrom(start, width);
}

RowText& AddFreeMemory(RowText& row) {
    const std::size_t start = row.size();
    return row.Add(LongToText(static_cast<std::int32_t>(CrtMemAvailKb()), 0).view()).Add('k').FitFrom(start, 10);
}

// Bytes as a whole number, then the file count in brackets.
RowText& AddTransfer(RowText& row, double bytes, std::int32_t files) {
    const std::size_t start = row.size();
    row.Add(RealToText(bytes, 0).view()).Add('(').Add(LongToText(files, 0).view()).Add(')');
    return row.FitFrom(start, 16);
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

RowText& AddNextEvent(RowText& row, int width) {
    const std::size_t start = row.size();
    const unsigned type = Session->NextEventType & 0x0F;
    if (type < 10) {
        row.Add(Session->NextEventTime.view()).Add(EventNames[type].name);
        if (EventNames[type].withArg) row.Add(Session->NextEventArg.view()).Add(' ');
    }
    return row.FitFrom(start, width);
}

RowText& AddLocation(RowText& row) { return row.Add(" Location:").AddFit(DoorInfo.UserLocation.view(), NameWidth); }

void BuildRow1(RowText& row) {
    row.Add(" User:").AddFit(DoorInfo.UserName.view(), NameWidth).Add("     Time:");
    row.Add(LongToText(DoorInfo.SecondsLeft / 60, 10).view()).Add("        Flags: [");
    row.Add(DoorInfo.Emulation == "ANS" ? 'A' : 'a');
    row.Add(DoorInfo.SysopFlagS ? 'S' : 's');
    row.Add(DoorInfo.SysopFlagC ? 'C' : 'c');
    row.Add(DoorInfo.CaptureOn ? 'Q' : 'q');
    row.Add(DoorInfo.SysopFlagF || DoorInfo.ForceFlagF ? 'F' : 'f');
    row.Add("-] ");
}

void BuildRow2(RowText& row, std::uint8_t page) {
    switch (page) {
    case 1: AddFreeMemory(AddLocation(row).Add(" Heap memory: ")).Spaces(16); return;
    case 2:
        AddTransfer(AddLocation(row).Add(" UL:"), DoorInfo.UploadBytes, DoorInfo.UploadFiles).Add(" DL:");
        AddTransfer(row, DoorInfo.DownloadBytes, DoorInfo.DownloadFiles);
        return;
    case 3: AddNextEvent(AddLocation(row).Add(" Next event:"), 28); return;
    case 4:
        AddLocation(row).Add(" ConfAxx: [").AddFit(DoorInfo.AccessGroup.view(), 3).Add("] Securitylevel: [");
        row.Add(IntToText(DoorInfo.SecurityLevel, 3).view()).Add("]    ");
        return;
    case 9:
        row.Add(" Hidden: ").Add(DoorInfo.Hidden ? "Yes" : "No ").Add(" Lines:");
        row.Add(IntToText(DoorInfo.PageLength, 3).view()).Spaces(58);
        return;
    case 10:
        AddMasked(row.Add(" Password:"), DoorInfo.Password.view(), NameWidth).Add(" Heap memory: ");
        AddFreeMemory(row).Spaces(16);
        return;
    case 11:
    case 12: {
        const auto& password = page == 11 ? Config.SysopPassword : Config.SecondPassword;
        AddMasked(row.Add(" System password:"), password.view(), 15).Spaces(31);
        AddFreeMemory(row).Spaces(7);
        return;
    }
    case 14:
        AddMasked(row.Add(" Newuser password:"), Config.NewUserPassword.view(), 15).Add(" VIP password:");
        AddMasked(row, Config.VipPassword.view(), 15).Spaces(1);
        AddFreeMemory(row).Spaces(7);
        return;
    case IncomingCallPage: AddFreeMemory(row.Spaces(40).Add(" Heap memory: ")).Spaces(16); return;
    default: AddFreeMemory(AddLocation(row).Spaces(23)).Spaces(7); return;
    }
}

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
    RowText row;
    BuildRow1(row);
    return row.Text();
}

Str255 StatusRow2(std::uint8_t page) {
    RowText row;
    BuildRow2(row, page);
    return row.Text();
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
        RowText row1, row2;
        BuildRow1(row1);
        VideoWriteAttrText(StatusAttr(), row1.view());
        CrtGotoXY(1, 2);
        BuildRow2(row2, Session->StatusPage);
        VideoWriteAttrText(StatusAttr(), row2.view());
        if (Session->StatusPage == IncomingCallPage) {
            CrtGotoXY(1, 2);
            VideoWriteAttrText(AlertAttr(), " INCOMMING CALL!");
            EnableBlink();
        }
        CrtGotoXY(ChatNameColumn, 1);
        if (DoorInfo.ChatRequest) {
            RowText name;
            VideoWriteAttrText(AlertAttr(), name.AddFit(DoorInfo.UserName.view(), NameWidth).view());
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
    Str255 blank("@X00");
    blank += Blanks;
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
