// Record layouts of the BBS files and of the kit's own session state,
// byte for byte as they lie on disk (little-endian, counted strings,
// no header). Every named field's offset is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/util/counted.h"
#include "kit/util/le.h"

using Bool8 = std::uint8_t;  // boolean byte: 0 false, 1 true

// The record layouts are tables, each field's byte offset in one column
// beside it; the formatter leaves them as written.
// clang-format off
// The node's BBS configuration, CONFIG.<node>: read once, never written.
struct ConfigRecord {
    // A counted string of N characters takes N + 1 bytes, the length byte first. With N = 30 this
    // field fills bytes 0..30, so the next one starts at 31.
    CountedString<30> BoardName;          // 0
    CountedString<30> SysopName;          // 31
    CountedString<50> BoardLocation;      // 62
    // Directory of the string table files STRS<language>.<node>.
    CountedString<60> TextDir;            // 113
    // The kit builds TAVDOOR, SXDOOR and NODE file names from this directory. The extension is the
    // node number's plain text, so a node typed as 07 still gives NODE.7.
    CountedString<60> SystemDir;          // 174
    // Each pad carries its first offset in its name and takes its size from the next field's
    // offset: 601 - 235 = 366 bytes. To name a field inside a pad, split the pad around it so that
    // everything behind stays in place.
    std::uint8_t pad235[601 - 235];
    CountedString<60> ConfInfoDir;        // 601
    std::uint8_t pad662[723 - 662];
    // The startup capture file TAVCAP.<node> goes here when DoorInfo.CaptureOn is set.
    CountedString<60> LogDir;             // 723
    std::uint8_t pad784[845 - 784];
    std::uint8_t ComIrq;                  // 845
    CountedString<3> ComVectorText;       // 846
    CountedString<5> ComBaseText;         // 850
    // Value 2 selects the UART driver; CheckPortLine tests the COM port's line for that value
    // only.
    std::uint8_t ComDriver;               // 856
    // Counted from 1. For a UART node that is not local, CheckPortLine ends the run unless the
    // port has a line, and reports numbers outside 1..8 in words of their own.
    std::uint8_t ComPort;                 // 857
    // Zero means a node without a port: StartSession then forces DoorInfo.LocalMode to 1 and
    // CheckPortLine has nothing to test. The value also goes into the node status as Baud.
    I32 ComBaud;                          // 858
    char ComParity;                       // 862
    std::uint8_t ComDataBits;             // 863
    std::uint8_t ComStopBits;             // 864
    std::uint8_t pad865[938 - 865];
    // The capacity is chosen to fill the gap: 938 + 1 + 143 = 1082, so no pad follows.
    CountedString<143> ModemHangupText;   // 938, runs up to the next field
    CountedString<255> ModemOffHookText;  // 1082
    std::uint8_t pad1338[1458 - 1338];
    CountedString<15> SysopPassword;      // 1458
    CountedString<15> SecondPassword;     // 1474
    CountedString<15> NewUserPassword;    // 1490
    CountedString<15> VipPassword;        // 1506
    std::uint8_t pad1522[1532 - 1522];
    Bool8 RingFlash;                      // 1532
    Bool8 RingSound;                      // 1533
    std::uint8_t pad1534[1538 - 1534];
    // When set, ReadDoorInfo reads SXDOOR after TAVDOOR into the same DoorInfo, so the second file
    // replaces the first one's data. One successful read of the two is enough to go on.
    Bool8 UseSxDoor;                      // 1538
    std::uint8_t NodeCount;               // 1539
    std::uint8_t pad1540;
    Bool8 ScreenBlanker;                  // 1541
    I16 BlankSeconds;                     // 1542
    std::uint8_t pad1544[2];
    std::uint8_t StatusForeground;        // 1546
    std::uint8_t StatusBackground;        // 1547
    std::uint8_t AlertForeground;         // 1548
    std::uint8_t pad1549[1553 - 1549];
    Bool8 MonoDisplay;                    // 1553
    std::uint8_t pad1554[2];
    Bool8 GroupConfNumbers;               // 1556
    std::uint8_t pad1557[2313 - 1557];
    // Twenty entries of 66 bytes take 1320 bytes, which ends the table at 3633, where the next pad
    // begins.
    CountedString<65> KeyMacros[20];      // 2313, 66 bytes apart
    std::uint8_t pad3633[4028 - 3633];
    // Protocol names (31 bytes each from 4028) and language directories
    // (61 bytes each from 4643) are indexed by caller data; they are read
    // through ProtocolName() and LanguageDir(), which bound the index.
    std::uint8_t tables4028[5317 - 4028];
    // StartSession looks at this flag alone to choose the screen length: 25 lines when set,
    // otherwise 50. FitScreenLines sets it in memory when the screen turns out too short.
    Bool8 Lines25;                        // 5317
    Bool8 Lines30;                        // 5318
    Bool8 Lines34;                        // 5319
    Bool8 Lines43;                        // 5320
    // FitScreenLines clears this in memory when it falls back to 25 lines, so that the two flags
    // do not contradict each other.
    Bool8 Lines50;                        // 5321
    Bool8 Lines60;                        // 5322
    std::uint8_t pad5323[5330 - 5323];
    Bool8 RingAlert;                      // 5330
    // Brings the record to 10000 bytes. That size is also the bound TableEntry checks against, so
    // a change here would move the highest index ProtocolName and LanguageDir accept.
    std::uint8_t pad5331[10000 - 5331];
};

// Must equal the offset of tables4028, which a check below enforces. Entry n starts at 4028 + 31 *
// n, so entry 2 starts at 4090.
constexpr std::size_t ProtocolNamesOffset = 4028;
// One length byte and 30 characters. The lookup's only upper bound is the end of the record: entry
// 191 ends at 9980 and is read, entry 192 would end at 10011 and comes back empty.
constexpr std::size_t ProtocolNameWidth = 31;
// Lies 615 bytes behind the start of the protocol names, which leaves room for 19 whole names,
// 0..18, before this table.
constexpr std::size_t LanguageDirsOffset = 4643;
// One length byte and 60 characters. Entries 0..10 end at 5314, just before Lines25 at 5317. An
// index of 87 or more would pass byte 10000 and yields an empty text.
constexpr std::size_t LanguageDirWidth = 61;

// The door information record, TAVDOOR.<node> / SXDOOR.<node>, written by
// the BBS for the caller; the kit changes only its live flags in memory.
struct DoorInfoRecord {
    CountedString<30> UserName;           // 0
    CountedString<30> UserLocation;       // 31
    CountedString<30> RealName;           // 62
    CountedString<30> NetName;            // 93
    CountedString<15> Password;           // 124
    CountedString<30> PhoneNumber;        // 140
    CountedString<30> ComputerType;       // 171
    CountedString<3> AccessGroup;         // 202
    // Must stay directly before ConfNumberHigh: BuildNodeStatus copies four bytes from this offset
    // into NodeStatusRecord.Conference in one go.
    I16 ConfNumber;                       // 206
    U16 ConfNumberHigh;                   // 208, copied with ConfNumber
    std::uint8_t PageLength;              // 210
    std::uint8_t pad211;
    std::uint8_t Ratio;                   // 212
    std::uint8_t RatioType;               // 213
    std::uint8_t SecurityLevel;           // 214
    I32 Calls;                            // 215
    std::uint8_t pad219[227 - 219];
    I32 UploadFiles;                      // 227
    I32 DownloadFiles;                    // 231
    F64 UploadBytes;                      // 235
    F64 DownloadBytes;                    // 243
    I32 BytesUsed;                        // 251
    I32 ByteLimit;                        // 255
    I32 MessagesLeft;                     // 259
    I32 MessagesRead;                     // 263
    I32 CpsUp;                            // 267
    I32 CpsDown;                          // 271
    std::uint8_t pad275[323 - 275];
    // 323 + 1 + 44 = 368, so the text reaches exactly to SecondsLeft.
    CountedString<44> LastDateOn;         // 323, runs up to the next field
    // StartSession copies this into Session->SecondsAllowed once; WriteNodeStatus publishes
    // whatever value it holds at the time of each call.
    I32 SecondsLeft;                      // 368
    std::uint8_t pad372[384 - 372];
    U32 Field384;                         // 384, copied into the node status
    std::uint8_t pad388[400 - 388];
    // Picks the string table file and the entry of the language directories that LanguageFile
    // uses. A byte reaches 255, far more than the table holds, hence the bound in LanguageDir.
    std::uint8_t Language;                // 400
    std::uint8_t Protocol;                // 401
    std::uint8_t pad402;
    Bool8 Hidden;                         // 403
    std::uint8_t pad404;
    CountedString<100> SentBy;            // 405, runs up to the next field
    Bool8 ForceFlagF;                     // 506
    std::uint8_t pad507[525 - 507];
    std::uint8_t WhoFlag;                 // 525
    std::uint8_t pad526[675 - 526];
    CountedString<8> LogonTime;           // 675
    CountedString<6> OnlineBaud;          // 684
    CountedString<62> BaudText;           // 691, runs up to the next field
    Bool8 SysopFlagS;                     // 754
    Bool8 SysopFlagC;                     // 755
    Bool8 StatusLineOn;                   // 756
    // Read at both ends of the run: OpenStartupCapture opens the capture file only when this is
    // set, and CloseKit closes it only if the flag is set at that moment.
    Bool8 CaptureOn;                      // 757
    Bool8 SysopFlagF;                     // 758
    std::uint8_t pad759;
    Bool8 ChatRequest;                    // 760
    CountedString<3> Emulation;           // 761
    // Set by the BBS, or by StartSession when ComBaud is 0. StartSession has to run before
    // CheckPortLine, which skips its test for a local session.
    Bool8 LocalMode;                      // 765
    std::uint8_t pad766[1114 - 766];
    U32 Field1114;                        // 1114, copied into the node status
    // Copied into the session record and used for the second capture file name. It is separate
    // from ThisNode, which comes from the command line and names the node's files.
    std::uint8_t NodeNumber;              // 1118
    std::uint8_t NodeOff;                 // 1119
    // Ends the record at 1453 bytes, the amount ReadDoorInfo asks for. A larger record would make
    // a file of that size count as short and end the run with error 100.
    std::uint8_t pad1120[1453 - 1120];
};

// The kit's live session state; in memory only.
struct SessionRecord {
    // StartSession zeroes the whole record before it sets single fields, so a field it does not
    // name starts at 0 or as an empty text.
    std::uint8_t NodeNumber;              // 0
    std::uint8_t pad1[9 - 1];
    Bool8 PagePause;                      // 9
    // Starts at 1, not 0.
    std::uint8_t LinesShown;              // 10
    std::uint8_t pad11[892 - 11];
    // Lower edge of the text window, whose top is row 3 below the two status rows. Starts as 25 or
    // 50; with 50 wanted and a window of only 25 rows, FitScreenLines brings it down to 25.
    std::uint8_t ScreenLines;             // 892
    Bool8 TimeWarned;                     // 893
    I32 SecondsAllowed;                   // 894
    // Starts as "00:00" with type 1, while LastEventTime starts as "xx:xx", a text that equals no
    // clock time.
    CountedString<5> NextEventTime;       // 898
    std::uint8_t NextEventType;           // 904
    CountedString<30> NextEventArg;       // 905
    // Time, type and argument take 6 + 1 + 31 = 38 bytes. Keep the fields in the same order as the
    // next event's, so that one event can be treated as a block of that size.
    CountedString<5> LastEventTime;       // 936, same 38-byte layout as the next event
    std::uint8_t LastEventType;           // 942
    CountedString<30> LastEventArg;       // 943
    std::uint8_t StatusPage;              // 974
    // Holds KeyFromLocal or KeyFromCaller; the 0 from start-up is neither.
    std::uint8_t KeySource;               // 975
    // Starts as NoMinute, so the first comparison with a real minute finds a change.
    U16 LastMinute;                       // 976
    CountedString<255> PromptText;        // 978
    Bool8 ForcedLogoffDue;                // 1234
    Bool8 AbortDisplay;                   // 1235
    std::uint8_t pad1236[1241 - 1236];
    // This and EnforceTimeLimit start at 1; a door that wants either off has to clear it after
    // StartKit.
    Bool8 CarrierWatch;                   // 1241
    Bool8 EnforceTimeLimit;               // 1242
    CountedString<8> StartTime;           // 1243
    Bool8 ScreenBlanked;                  // 1252
    std::uint8_t pad1253[1258 - 1253];
    Bool8 DisplayFilesOff;                // 1258
    std::uint8_t pad1259[1261 - 1259];
    std::uint8_t StatusCycle;             // 1261
};

// One node's status file, NODE.<n>, read by every node.
struct NodeStatusRecord {
    CountedString<30> UserName;           // 0
    CountedString<30> UserLocation;       // 31
    U32 Field62;                          // 62, from door information offset 1114
    // Taken from Config.ComBaud, not from the door information, so a node without a port shows 0.
    I32 Baud;                             // 66
    std::uint8_t WhoFlag;                 // 70
    // Codes 0..32 have a text in NodeStatusText; a higher code can be stored but reads as an empty
    // text.
    std::uint8_t Status;                  // 71
    // BuildNodeStatus fits the text to 20 characters before storing it.
    CountedString<20> Activity;           // 72
    I32 SecondsLeft;                      // 93
    U32 Field97;                          // 97, from door information offset 384
    // Raw bytes, not a number: ConfNumber lies in the first two and ConfNumberHigh in the last
    // two.
    std::uint8_t Conference[4];           // 101, door information bytes 206..209
    std::uint8_t NodeOff;                 // 105
};

// Key source values of SessionRecord.KeySource.
constexpr std::uint8_t KeyFromLocal = 1;
// Distinct from KeyFromLocal and from the zero a fresh session holds.
constexpr std::uint8_t KeyFromCaller = 2;

// The LastMinute value no clock minute has: the first watchdog pass ticks.
constexpr std::uint16_t NoMinute = 0xFFFF;

// The # operators turn the arguments into the message, so a failed check names its field, for
// example "ConfigRecord.ComBaud". The macro is undefined after the last check and does not reach
// files that include this header.
#define OLM_CHECK_FIELD(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)

// clang-format on

static_assert(sizeof(ConfigRecord) == 10000);
// The size check alone would miss two shifts that cancel out, such as swapped fields; the offset
// checks catch these.
OLM_CHECK_FIELD(ConfigRecord, BoardName, 0);
OLM_CHECK_FIELD(ConfigRecord, SysopName, 31);
OLM_CHECK_FIELD(ConfigRecord, BoardLocation, 62);
OLM_CHECK_FIELD(ConfigRecord, TextDir, 113);
OLM_CHECK_FIELD(ConfigRecord, SystemDir, 174);
OLM_CHECK_FIELD(ConfigRecord, ConfInfoDir, 601);
OLM_CHECK_FIELD(ConfigRecord, LogDir, 723);
OLM_CHECK_FIELD(ConfigRecord, ComIrq, 845);
OLM_CHECK_FIELD(ConfigRecord, ComVectorText, 846);
OLM_CHECK_FIELD(ConfigRecord, ComBaseText, 850);
OLM_CHECK_FIELD(ConfigRecord, ComDriver, 856);
OLM_CHECK_FIELD(ConfigRecord, ComPort, 857);
OLM_CHECK_FIELD(ConfigRecord, ComBaud, 858);
OLM_CHECK_FIELD(ConfigRecord, ComParity, 862);
OLM_CHECK_FIELD(ConfigRecord, ComDataBits, 863);
OLM_CHECK_FIELD(ConfigRecord, ComStopBits, 864);
OLM_CHECK_FIELD(ConfigRecord, ModemHangupText, 938);
OLM_CHECK_FIELD(ConfigRecord, ModemOffHookText, 1082);
OLM_CHECK_FIELD(ConfigRecord, SysopPassword, 1458);
OLM_CHECK_FIELD(ConfigRecord, SecondPassword, 1474);
OLM_CHECK_FIELD(ConfigRecord, NewUserPassword, 1490);
OLM_CHECK_FIELD(ConfigRecord, VipPassword, 1506);
OLM_CHECK_FIELD(ConfigRecord, RingFlash, 1532);
OLM_CHECK_FIELD(ConfigRecord, RingSound, 1533);
OLM_CHECK_FIELD(ConfigRecord, UseSxDoor, 1538);
OLM_CHECK_FIELD(ConfigRecord, NodeCount, 1539);
OLM_CHECK_FIELD(ConfigRecord, ScreenBlanker, 1541);
OLM_CHECK_FIELD(ConfigRecord, BlankSeconds, 1542);
OLM_CHECK_FIELD(ConfigRecord, StatusForeground, 1546);
OLM_CHECK_FIELD(ConfigRecord, StatusBackground, 1547);
OLM_CHECK_FIELD(ConfigRecord, AlertForeground, 1548);
OLM_CHECK_FIELD(ConfigRecord, MonoDisplay, 1553);
OLM_CHECK_FIELD(ConfigRecord, GroupConfNumbers, 1556);
OLM_CHECK_FIELD(ConfigRecord, KeyMacros, 2313);
// Ties the constant used by TableEntry's address arithmetic to the real place of the table bytes.
OLM_CHECK_FIELD(ConfigRecord, tables4028, ProtocolNamesOffset);
OLM_CHECK_FIELD(ConfigRecord, Lines25, 5317);
OLM_CHECK_FIELD(ConfigRecord, Lines30, 5318);
OLM_CHECK_FIELD(ConfigRecord, Lines34, 5319);
OLM_CHECK_FIELD(ConfigRecord, Lines43, 5320);
OLM_CHECK_FIELD(ConfigRecord, Lines50, 5321);
OLM_CHECK_FIELD(ConfigRecord, Lines60, 5322);
OLM_CHECK_FIELD(ConfigRecord, RingAlert, 5330);
// The offset check on KeyMacros proves only where the array starts; this one proves the distance
// between its entries.
static_assert(sizeof(CountedString<65>) == 66);

// ReadDoorInfo passes this size as the number of bytes to read, so it has to match the file.
static_assert(sizeof(DoorInfoRecord) == 1453);
OLM_CHECK_FIELD(DoorInfoRecord, UserName, 0);
OLM_CHECK_FIELD(DoorInfoRecord, UserLocation, 31);
OLM_CHECK_FIELD(DoorInfoRecord, RealName, 62);
OLM_CHECK_FIELD(DoorInfoRecord, NetName, 93);
OLM_CHECK_FIELD(DoorInfoRecord, Password, 124);
OLM_CHECK_FIELD(DoorInfoRecord, PhoneNumber, 140);
OLM_CHECK_FIELD(DoorInfoRecord, ComputerType, 171);
OLM_CHECK_FIELD(DoorInfoRecord, AccessGroup, 202);
OLM_CHECK_FIELD(DoorInfoRecord, ConfNumber, 206);
OLM_CHECK_FIELD(DoorInfoRecord, ConfNumberHigh, 208);
OLM_CHECK_FIELD(DoorInfoRecord, PageLength, 210);
OLM_CHECK_FIELD(DoorInfoRecord, Ratio, 212);
OLM_CHECK_FIELD(DoorInfoRecord, RatioType, 213);
OLM_CHECK_FIELD(DoorInfoRecord, SecurityLevel, 214);
OLM_CHECK_FIELD(DoorInfoRecord, Calls, 215);
OLM_CHECK_FIELD(DoorInfoRecord, UploadFiles, 227);
OLM_CHECK_FIELD(DoorInfoRecord, DownloadFiles, 231);
OLM_CHECK_FIELD(DoorInfoRecord, UploadBytes, 235);
OLM_CHECK_FIELD(DoorInfoRecord, DownloadBytes, 243);
OLM_CHECK_FIELD(DoorInfoRecord, BytesUsed, 251);
OLM_CHECK_FIELD(DoorInfoRecord, ByteLimit, 255);
OLM_CHECK_FIELD(DoorInfoRecord, MessagesLeft, 259);
OLM_CHECK_FIELD(DoorInfoRecord, MessagesRead, 263);
OLM_CHECK_FIELD(DoorInfoRecord, CpsUp, 267);
OLM_CHECK_FIELD(DoorInfoRecord, CpsDown, 271);
OLM_CHECK_FIELD(DoorInfoRecord, LastDateOn, 323);
OLM_CHECK_FIELD(DoorInfoRecord, SecondsLeft, 368);
OLM_CHECK_FIELD(DoorInfoRecord, Field384, 384);
OLM_CHECK_FIELD(DoorInfoRecord, Language, 400);
OLM_CHECK_FIELD(DoorInfoRecord, Protocol, 401);
OLM_CHECK_FIELD(DoorInfoRecord, Hidden, 403);
OLM_CHECK_FIELD(DoorInfoRecord, SentBy, 405);
OLM_CHECK_FIELD(DoorInfoRecord, ForceFlagF, 506);
OLM_CHECK_FIELD(DoorInfoRecord, WhoFlag, 525);
OLM_CHECK_FIELD(DoorInfoRecord, LogonTime, 675);
OLM_CHECK_FIELD(DoorInfoRecord, OnlineBaud, 684);
OLM_CHECK_FIELD(DoorInfoRecord, BaudText, 691);
OLM_CHECK_FIELD(DoorInfoRecord, SysopFlagS, 754);
OLM_CHECK_FIELD(DoorInfoRecord, SysopFlagC, 755);
OLM_CHECK_FIELD(DoorInfoRecord, StatusLineOn, 756);
OLM_CHECK_FIELD(DoorInfoRecord, CaptureOn, 757);
OLM_CHECK_FIELD(DoorInfoRecord, SysopFlagF, 758);
OLM_CHECK_FIELD(DoorInfoRecord, ChatRequest, 760);
OLM_CHECK_FIELD(DoorInfoRecord, Emulation, 761);
OLM_CHECK_FIELD(DoorInfoRecord, LocalMode, 765);
OLM_CHECK_FIELD(DoorInfoRecord, Field1114, 1114);
OLM_CHECK_FIELD(DoorInfoRecord, NodeNumber, 1118);
OLM_CHECK_FIELD(DoorInfoRecord, NodeOff, 1119);

static_assert(sizeof(SessionRecord) == 1262);
OLM_CHECK_FIELD(SessionRecord, NodeNumber, 0);
OLM_CHECK_FIELD(SessionRecord, PagePause, 9);
OLM_CHECK_FIELD(SessionRecord, LinesShown, 10);
OLM_CHECK_FIELD(SessionRecord, ScreenLines, 892);
OLM_CHECK_FIELD(SessionRecord, TimeWarned, 893);
OLM_CHECK_FIELD(SessionRecord, SecondsAllowed, 894);
OLM_CHECK_FIELD(SessionRecord, NextEventTime, 898);
OLM_CHECK_FIELD(SessionRecord, NextEventType, 904);
OLM_CHECK_FIELD(SessionRecord, NextEventArg, 905);
OLM_CHECK_FIELD(SessionRecord, LastEventTime, 936);
OLM_CHECK_FIELD(SessionRecord, StatusPage, 974);
OLM_CHECK_FIELD(SessionRecord, KeySource, 975);
OLM_CHECK_FIELD(SessionRecord, LastMinute, 976);
OLM_CHECK_FIELD(SessionRecord, PromptText, 978);
OLM_CHECK_FIELD(SessionRecord, ForcedLogoffDue, 1234);
OLM_CHECK_FIELD(SessionRecord, AbortDisplay, 1235);
OLM_CHECK_FIELD(SessionRecord, CarrierWatch, 1241);
OLM_CHECK_FIELD(SessionRecord, EnforceTimeLimit, 1242);
OLM_CHECK_FIELD(SessionRecord, StartTime, 1243);
OLM_CHECK_FIELD(SessionRecord, ScreenBlanked, 1252);
OLM_CHECK_FIELD(SessionRecord, DisplayFilesOff, 1258);
OLM_CHECK_FIELD(SessionRecord, StatusCycle, 1261);
constexpr std::size_t EventFieldsSize = 38;  // time, type and argument of one event
// 936 - 898 = 38. A field added to the next event alone would break this.
static_assert(offsetof(SessionRecord, LastEventTime) - offsetof(SessionRecord, NextEventTime) == EventFieldsSize);

// Nodes write and read this many bytes of each other's NODE files, so every node must agree on the
// size.
static_assert(sizeof(NodeStatusRecord) == 106);
OLM_CHECK_FIELD(NodeStatusRecord, UserName, 0);
OLM_CHECK_FIELD(NodeStatusRecord, UserLocation, 31);
OLM_CHECK_FIELD(NodeStatusRecord, Field62, 62);
OLM_CHECK_FIELD(NodeStatusRecord, Baud, 66);
OLM_CHECK_FIELD(NodeStatusRecord, WhoFlag, 70);
OLM_CHECK_FIELD(NodeStatusRecord, Status, 71);
OLM_CHECK_FIELD(NodeStatusRecord, Activity, 72);
OLM_CHECK_FIELD(NodeStatusRecord, SecondsLeft, 93);
OLM_CHECK_FIELD(NodeStatusRecord, Field97, 97);
OLM_CHECK_FIELD(NodeStatusRecord, Conference, 101);
OLM_CHECK_FIELD(NodeStatusRecord, NodeOff, 105);

#undef OLM_CHECK_FIELD

// Entry n of the protocol names; an entry not wholly inside the record
// yields an empty text.
CountedString<30> ProtocolName(const ConfigRecord& cfg, int n);
// Directory of language n's display files; the same bound applies.
CountedString<60> LanguageDir(const ConfigRecord& cfg, int n);

// A record of all zero bytes, as a record whose file is missing reads.
template <typename Record>
inline Record* NewZeroRecord() {
    // The caller owns the record and must delete it.
    auto* r = new Record;
    // Zero bytes give empty texts, since the length byte is 0, and zero numbers. The cast to void*
    // tells the compiler that overwriting a class object byte by byte is intended.
    std::memset(static_cast<void*>(r), 0, sizeof(Record));
    return r;
}
// Sets every byte of a record to zero.
template <typename Record>
inline void ZeroRecord(Record& r) {
    // Suits only plain records like those above: a type with virtual methods or members that own
    // memory would be corrupted. Pass the record itself, since sizeof counts the type named at the
    // call.
    std::memset(static_cast<void*>(&r), 0, sizeof(Record));
}
