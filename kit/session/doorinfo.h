#pragma once
// Fills DoorInfo from TAVDOOR.<node>, or SXDOOR.<node> when configured.
void ReadDoorInfo();
