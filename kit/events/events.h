// The BBS's timed events: EVENTS.<node> in SystemDir and what a door does
// when one comes due. The watchdog runs them; a door has no need to.
#pragma once
// Sets Session->NextEventTime to the event that comes next after now.
void ChooseNextEvent();
// Carries out the event of Session->NextEventTime (modem off or on hook, a
// beep, a display file, or a forced logoff: Session->ForcedLogoffDue, which
// the watchdog then acts on) and copies it to Session->LastEventTime.
void RunEvent();
