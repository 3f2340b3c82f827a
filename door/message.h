#pragma once
// The door's main flow: title, node list, node question, editor, delivery.
void RunDoor();
