// Display files: the sysop's text screens, picked in the variant that suits
// the caller and shown line by line through the output path.
//
// Files are read a block at a time from the DOS layer's buffer. A Ctrl-Z
// ends a file; a read that fails after the open ends the listing quietly, as the
// end of the file would (the caller sees what was read so far, the sysop's
// session goes on).
#include "kit/output/display.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "kit/input/watchdog.h"
#include "kit/output/output.h"
#include "kit/session/globals.h"
#include "kit/util/byteset.h"
#include "kit/util/text.h"
#include "platform/dos/dos.h"

namespace {

constexpr unsigned char Cr = 13;
constexpr unsigned char Lf = 10;
constexpr unsigned char Esc = 27;
constexpr unsigned char CtrlZ = 26;
constexpr std::size_t ChunkMax = 255;
constexpr std::string_view GroupSuffix = "ALL";
// What ends a line of a display file as the next unread byte (CR, Ctrl-Z),
// and with them what ends a run of bytes inside a line (LF, ESC): one scan
// finds the next of either.
constexpr ByteSet LineOrRunEnd = {Cr, CtrlZ, Lf, Esc};

bool AnyVariant(const Str255& base) {
    return FileExists(base + ".PCB") || FileExists(base + ".ANS") || FileExists(base + ".ASC");
}

// The file-name part (after the last "\" or ":", or "/", which the DOS layer
// takes as a separator too) holds a ".".
bool HasExtension(const Str255& name) {
    const std::string_view v = name.view();
    const std::size_t sep = v.find_last_of("\\:/");
    const std::string_view file = sep == std::string_view::npos ? v : v.substr(sep + 1);
    return file.find('.') != std::string_view::npos;
}

// A name ending in "ALL" may have a variant for the caller's access group.
// Display files prefer the group's variant, plain files the general one.
// The last letter is looked up first: most names end otherwise.
constexpr ByteSet GroupSuffixEnd = {'L', 'l'};
bool HasGroupSuffix(std::string_view v) {
    return v.size() >= GroupSuffix.size() && GroupSuffixEnd.Has(static_cast<unsigned char>(v.back())) &&
           EqualsUpperCase(v.substr(v.size() - GroupSuffix.size()), GroupSuffix);
}

Str255 ApplyGroupRule(const Str255& name, bool plain) {
    const std::string_view v = name.view();
    if (!HasGroupSuffix(v)) return name;
    const Str255 base = Str255(v.substr(0, v.size() - GroupSuffix.size())) + DoorInfo.AccessGroup;
    if (plain) return AnyVariant(name) ? name : base;
    return AnyVariant(base) ? base : name;
}

// The bytes a listing tests for are sets: each test is one look-up, not a
// comparison or two.
constexpr ByteSet CtrlZOnly = {CtrlZ};

bool AtFileEnd(DosFile& f) {
    unsigned char b = 0;
    return !DosPeekByte(f, b) || CtrlZOnly.Has(b);
}

// A lost carrier or a requested end stops a listing at its next line (or
// after a buffer of a line without an end) and ends the session as
// the next wait would: a huge file never outlasts a hang-up or SIGTERM.
// moreInFile: the file holds more than a Ctrl-Z. The flag byte is looked up
// as the listing's bytes are, once a line.
constexpr ByteSet FlagClear = {0};
bool ListingGoesOn(bool moreInFile) {
    EndIfCarrierGone();
    return moreInFile && FlagClear.Has(Session->DisplayFilesOff);
}

// The caller's "N" at a more prompt stops the listing after this line.
bool StopRequested() {
    if (!Session->AbortDisplay) return false;
    Session->AbortDisplay = false;
    return true;
}

// Adds a run of bytes (no CR or line feed among them) to the chunk; a full
// chunk is printed when one more byte comes for it. A run that fits (the
// most of them) is added at one test.
void AddRun(Str255& chunk, std::string_view run) {
    for (;;) {
        const std::size_t room = ChunkMax - chunk.size();
        if (run.size() <= room) {
            chunk += run;
            return;
        }
        chunk += std::string_view(run.data(), room);
        Print(chunk);
        chunk.Clear();
        run.remove_prefix(room);
    }
}

// One line of a display file, printed in chunks: a new chunk starts at every
// ESC and after 255 characters. The CR and LF of a line end are dropped
// wherever they stand; the CR that ends this line is read by the next pass.
// Byte by byte: the line's first byte is taken whatever it is (the CR that
// ended the line before, say); then, while the next byte is not a CR or
// Ctrl-Z, it is taken: the chunk is printed first when the byte is an ESC
// or the chunk is full, and the byte added unless it is a line feed. The
// last chunk is printed at the end, empty or not. The buffer's bytes are
// gone through a block at a time: a run up to the next CR, Ctrl-Z, line
// feed or ESC is added at once (and an ESC with the run after it); the
// first byte is the first run's own unless it is a CR or line feed.
// Whether the file goes on after the line (more than a Ctrl-Z in it): the
// byte that ended the line is that test's byte, still in the buffer.
// ahead: the file's bytes read ahead, never empty when a line starts (the
// file goes on); they are gone through in place and are the next line's
// when this one has ended.
constexpr ByteSet LineEnd = {Cr, CtrlZ};
constexpr ByteSet DroppedFirst = {Cr, Lf};
constexpr ByteSet EscOnly = {Esc};

bool ShowDisplayLine(DosFile& f, std::string_view& ahead) {
    Str255 chunk;
    // The run to add starts at from (an ESC that begins a chunk, or the
    // byte after a line feed); the scan for its end at next. taken: the
    // bytes of the block taken before its scan (the line's first byte); a
    // block that held no more has not been gone through as a line without
    // an end.
    std::size_t next = 1;
    std::size_t from = DroppedFirst.Has(static_cast<unsigned char>(ahead[0])) ? 1 : 0;
    std::size_t taken = 1;
    for (;;) {
        // The scan takes the bytes from next on as a text of their own (next
        // never lies beyond the block): it starts at their beginning.
        const std::size_t stop =
            next + LineOrRunEnd.FindFirst(std::string_view(ahead.data() + next, ahead.size() - next));
        AddRun(chunk, std::string_view(ahead.data() + from, stop - from));
        if (stop == ahead.size()) {
            DosSkip(f, stop);
            // A line without an end in this buffer: the session may be over.
            if (stop > taken) EndIfCarrierGone();
            ahead = DosBuffered(f);
            if (ahead.empty()) break;
            from = next = taken = 0;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(ahead[stop]);
        if (LineEnd.Has(b)) {
            DosSkip(f, stop);
            ahead.remove_prefix(stop);
            Print(chunk);
            if (CtrlZOnly.Has(b)) return false;
            PrintEmptyLine();
            return true;
        }
        const bool esc = EscOnly.Has(b);
        if (esc || chunk.size() == ChunkMax) {
            Print(chunk);
            chunk.Clear();
        }
        next = stop + 1;
        from = esc ? stop : next;
    }
    Print(chunk);
    const bool more = !AtFileEnd(f);
    if (more) {
        PrintEmptyLine();
        ahead = DosBuffered(f);
    }
    return more;
}

// A text line up to CR LF or a lone LF; beyond 255 characters the rest of
// the line is skipped. A Ctrl-Z is left unread: it ends the file. A CR not
// followed by LF is a character of the line. The buffer's bytes are gone
// through a block at a time: the bytes up to the next CR, LF or Ctrl-Z are
// added at once.
constexpr ByteSet PlainLineStop = {Cr, Lf, CtrlZ};
constexpr ByteSet LfOnly = {Lf};

Str255 ReadPlainLine(DosFile& f) {
    Str255 line;
    for (std::string_view ahead = DosBuffered(f); !ahead.empty(); ahead = DosBuffered(f)) {
        const std::size_t stop = PlainLineStop.FindFirst(ahead);
        line += std::string_view(ahead.data(), stop);
        if (stop == ahead.size()) {
            DosSkip(f, stop);
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(ahead[stop]);
        if (CtrlZOnly.Has(b)) {
            DosSkip(f, stop);
            break;
        }
        DosSkip(f, stop + 1);
        if (LfOnly.Has(b)) break;
        unsigned char next = 0;
        if (DosPeekByte(f, next) && LfOnly.Has(next)) {
            DosSkip(f, 1);
            break;
        }
        line += static_cast<char>(Cr);
    }
    return line;
}

}  // namespace

// The variants are tried in one text: a door looks for its banners at
// every turn.
Str255 ResolveDisplayName(const Str255& name, bool plain) {
    Str255 resolved = ApplyGroupRule(name, plain);
    if (HasExtension(resolved)) return resolved;
    const std::size_t base = resolved.size();
    resolved += ".PCB";
    if (FileExists(resolved)) return resolved;
    resolved.Assign(resolved.view().substr(0, base));
    resolved += '.';
    resolved += DoorInfo.Emulation;
    return resolved;
}

namespace {

// Two variants (.PCB and the caller's emulation) of a name without an
// extension and without the group rule that the name lookup found missing
// the last time, and still finds so with one look at their folder: the
// banners a door looks for at every turn are mostly missing.
bool VariantsKnownMissing(const Str255& name) {
    const Str255 pcb = name + ".PCB";
    Str255 other = name + ".";
    other += DoorInfo.Emulation;
    return DosNamesKnownMissing({pcb.view(), other.view()});
}

// Opens the file a listing of name shows. A name with an extension and
// without the group rule is that file itself (what ResolveDisplayName gives
// back for it), opened without a copy of it; one without either is not
// looked for when its variants are known to be missing.
bool OpenListed(DosFile& f, const Str255& name, bool plain) {
    if (!HasGroupSuffix(name.view())) {
        if (HasExtension(name)) return DosOpenRead(f, name.view()) == DosOk;
        if (VariantsKnownMissing(name)) return false;
    }
    return DosOpenRead(f, ResolveDisplayName(name, plain).view()) == DosOk;
}

}  // namespace

bool ShowDisplayFile(const Str255& name) {
    DosFile f;
    const bool opened = OpenListed(f, name, false);
    if (opened) {
        // The end of the file is looked for once a line: after it, where
        // its line end is decided.
        bool more = !AtFileEnd(f);
        std::string_view ahead = more ? DosBuffered(f) : std::string_view();
        while (ListingGoesOn(more)) {
            more = ShowDisplayLine(f, ahead);
            if (StopRequested()) break;
        }
        DosClose(f);
    }
    if (!Session->PagePause) Session->LinesShown = 1;
    Session->PagePause = true;
    return opened;
}

bool ShowPlainFile(const Str255& name) {
    DosFile f;
    const bool opened = OpenListed(f, name, true);
    if (opened) {
        while (ListingGoesOn(!AtFileEnd(f))) {
            PrintRawLn(ReadPlainLine(f));
            if (StopRequested()) break;
        }
        DosClose(f);
    }
    Session->PagePause = true;
    return opened;
}
