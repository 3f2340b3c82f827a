// The two-row status line and the small video services around it.
#pragma once
#include <cstdint>
#include "kit/util/counted.h"
void DrawStatusLine();
void BlankStatusRows();
void WriteAttrText(std::uint8_t attr, const Str255& text);
void CursorHidden();
void CursorNormal();
void EnableBlink();
void SetBorderColour(std::uint8_t colour);
