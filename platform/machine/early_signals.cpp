// The program's very first instructions, for a static program that names
// PlatformEntry as its entry point (olm, door/CMakeLists.txt): SIGHUP,
// SIGTERM and SIGUSR1 are noted from the first instruction on, before the C
// library has set itself up (it has no thread storage, no errno and no
// stack guard yet, so nothing here may call it). PlatformCatchSignals then
// installs the real handlers and hands each noted signal to them. A signal
// that comes before the first instruction (while the kernel is still
// setting up the new program) still finds the default action: no program
// can catch that one.
#include "platform/machine/early_signals.h"

#include <csignal>

#if defined(__x86_64__) && defined(__linux__)

#include <sys/syscall.h>

#include <initializer_list>

namespace {

volatile std::sig_atomic_t Noted = 0;  // a bit per signal

__attribute__((no_stack_protector)) void Note(int sig) { Noted = Noted | (1 << sig); }

// The kernel's own sigaction layout.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};
constexpr unsigned long KernelSaRestorer = 0x04000000;

}  // namespace

extern "C" void PlatformEarlyRestore();
extern "C" __attribute__((no_stack_protector, used)) void PlatformEarlyCatch() {
    for (int sig : {SIGHUP, SIGTERM, SIGUSR1}) {
        KernelSigaction act{Note, KernelSaRestorer, PlatformEarlyRestore, 0};
        register long setSize asm("r10") = 8;
        long rc = SYS_rt_sigaction;
        asm volatile("syscall" : "+a"(rc) : "D"(long{sig}), "S"(&act), "d"(0L), "r"(setSize) : "rcx", "r11", "memory");
    }
}

// The entry: the stack as the kernel left it (argc at the stack pointer)
// and rdx (a function for atexit, zero for a static program) are kept for
// the C library's _start.
asm(R"(
    .text
    .globl PlatformEntry
    .type PlatformEntry, @function
PlatformEntry:
    push %rdx
    sub $8, %rsp
    call PlatformEarlyCatch
    add $8, %rsp
    pop %rdx
    jmp _start
    .size PlatformEntry, .-PlatformEntry

    .globl PlatformEarlyRestore
    .type PlatformEarlyRestore, @function
PlatformEarlyRestore:
    mov $15, %eax
    syscall
    .size PlatformEarlyRestore, .-PlatformEarlyRestore
)");

int PlatformEarlySignals() { return Noted; }

#else

int PlatformEarlySignals() { return 0; }

#endif
