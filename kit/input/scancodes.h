// PC keyboard scan codes of the keys the kit acts on (the second byte of a
// local extended key, after a 0 from WaitChar).
#pragma once
namespace Scan {
constexpr unsigned char AltQ = 0x10, AltI = 0x17, AltA = 0x1E, AltS = 0x1F, AltF = 0x21, AltG = 0x22, AltH = 0x23,
                        AltX = 0x2D, AltC = 0x2E, AltV = 0x2F, AltM = 0x32, AltR = 0x13, F1 = 0x3B, F2 = 0x3C,
                        F3 = 0x3D, F7 = 0x41, F10 = 0x44, Up = 0x48, Left = 0x4B, Right = 0x4D, Down = 0x50,
                        PgUp = 0x49, PgDn = 0x51, ShiftF1 = 0x54, CtrlF10 = 0x67, Alt1 = 0x78, Alt0 = 0x81;
}
