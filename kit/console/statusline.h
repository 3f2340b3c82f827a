// The two-row status line on the sysop's screen and the small video
// services around it (local only; nothing ends the run).
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
// Draws the status line (page Session->StatusPage) from the records when
// DoorInfo.StatusLineOn, leaving rows 3.. as the text area.
void DrawStatusLine();
// Blanks rows 1 and 2 and gives the whole screen to the text area.
void BlankStatusRows();
// Writes text at the cursor in attribute attr, outside the emulation.
void WriteAttrText(std::uint8_t attr, const Str255& text);
// The local cursor hidden or in its normal shape; blinking colours enabled.
void CursorHidden();
void CursorNormal();
void EnableBlink();
// The local screen's border colour.
void SetBorderColour(std::uint8_t colour);
