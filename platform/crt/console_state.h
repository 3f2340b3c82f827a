// The screen model and keyboard bound behind the console services of
// crt.h, for the rest of the console layer (BIOS, host view, dump).
#pragma once

#include "platform/crt/key_queue.h"
#include "platform/crt/screen_model.h"

ScreenModel& BoundScreen();
KeyQueue& BoundKeys();
