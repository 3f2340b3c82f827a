// The events file and the event actions.
#pragma once
void ChooseNextEvent();
void RunEvent();
