#pragma once
#include "kit/session/records.h"
void ShowNodeList();
extern NodeStatusRecord* LastNodeRecord;
extern Str255 LastStatusText;
// The four node-line texts handed to OLMWMID (and to OLMMID.PCB).
void AddNodeLineEntries(const NodeStatusRecord& rec, const Str255& statusText, int node);
