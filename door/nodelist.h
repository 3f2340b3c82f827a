#pragma once
#include "kit/session/records.h"
void ShowNodeList();
extern NodeStatusRecord* LastNodeRecord;
extern Str255 LastStatusText;
// The four node-line texts handed to OLMWMID: the node number right-aligned
// in 3, then the three texts of AddNodeLineTexts.
void AddNodeLineEntries(const NodeStatusRecord& rec, const Str255& statusText, int node);
// Entries 2 to 4 of a node line: name, city (from the record when a caller
// is on, else from WHO.LST), status text and activity.
void AddNodeLineTexts(const NodeStatusRecord& rec, const Str255& statusText, int node);
