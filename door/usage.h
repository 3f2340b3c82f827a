#pragma once
// "olm --help" (or -h) prints the usage, "olm --version" the version; both
// to standard output, and true then (the program ends with exit code 0).
// Any other command line is the BBS's: false.
bool AnswerUsageRequest(int argc, char** argv);
