// Shared by the fuzz targets that need no long inputs: the longest input
// libFuzzer makes, unless the command line names its own -max_len.
// libFuzzer's default is the largest seed or 4096 bytes; the parsers that
// read a file line by line cut a line at 255 characters and gain nothing a
// few lines more would not give, while every byte costs time in each input.
#pragma once

#include <cstring>
#include <vector>

// Called from LLVMFuzzerInitialize: puts the flag right after the program's
// name, so that a -max_len given on the command line (which comes later)
// still wins. The forked workers and merge jobs libFuzzer starts get the
// same command line. A file run alone is cut to that length too: replay a
// longer one with -max_len=0 or a larger limit.
inline void FuzzDefaultMaxLen(int* argc, char*** argv, const char* flag) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, const_cast<char*>(flag));
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}
