#pragma once
// One warning line on standard error when the current folder holds none of
// the door's display files: the door then runs blank and delivers without
// header or footer, as it always did, but the sysop learns why. Written
// before the sysop's view takes the terminal, so that it stays one line.
void WarnWithoutDisplayFiles();
