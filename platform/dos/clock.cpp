// The DOS clock: the host's local time, or a test clock that starts at a
// given moment and may run faster; delays scale with the same rate.
#include <time.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

namespace {

struct ClockState {
    bool ready = false;
    bool test = false;         // running from a start moment instead of the host clock
    std::int64_t startSecond;  // the start moment, seconds from 1970-01-01 00:00 (no time zone)
    double startMono;          // host monotonic seconds at the start
    double rate = 1.0;
};

ClockState clockState;
void (*beforeWait)() = nullptr;

double MonotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

int DaysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

std::int64_t SecondsOf(const DosDateTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The date of the day last asked for: the key wait reads the clock several
// times on every pass, and the day changes once in 86,400 seconds.
struct CivilDay {
    bool known = false;
    std::int64_t days = 0;
    int year = 0, month = 0, day = 0;
};
CivilDay lastDay;

DosDateTime FromSeconds(std::int64_t s, int hundredths) {
    std::int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
    std::int64_t rest = s - days * 86400;
    if (!lastDay.known || lastDay.days != days) {
        lastDay.known = true;
        lastDay.days = days;
        CivilFromDays(days, lastDay.year, lastDay.month, lastDay.day);
    }
    DosDateTime t{};
    t.year = lastDay.year;
    t.month = lastDay.month;
    t.day = lastDay.day;
    t.hour = int(rest / 3600);
    t.minute = int(rest / 60 % 60);
    t.second = int(rest % 60);
    t.hundredths = hundredths;
    return t;
}

// The local time of the host's second last asked for: the time zone's rules
// are looked up once per second, not on every read of the clock.
struct HostSecond {
    bool known = false;
    time_t second = 0;
    struct tm local {};
};
HostSecond lastHostSecond;

DosDateTime HostNow() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (!lastHostSecond.known || lastHostSecond.second != ts.tv_sec) {
        lastHostSecond.known = true;
        lastHostSecond.second = ts.tv_sec;
        localtime_r(&ts.tv_sec, &lastHostSecond.local);
    }
    const struct tm& lt = lastHostSecond.local;
    return DosDateTime{lt.tm_year + 1900,         lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                       int(ts.tv_nsec / 10000000)};
}

bool ReadNumber(std::string_view s, std::size_t pos, std::size_t len, int& value) {
    const char* first = s.data() + pos;
    for (std::size_t i = 0; i < len; ++i)
        if (first[i] < '0' || first[i] > '9') return false;
    return std::from_chars(first, first + len, value).ec == std::errc();
}

// "YYYY-MM-DD hh:mm:ss" exactly, with a real date and time of day.
bool ParseClock(std::string_view s, DosDateTime& t) {
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return false;
    t = DosDateTime{};
    if (!ReadNumber(s, 0, 4, t.year) || !ReadNumber(s, 5, 2, t.month) || !ReadNumber(s, 8, 2, t.day) ||
        !ReadNumber(s, 11, 2, t.hour) || !ReadNumber(s, 14, 2, t.minute) || !ReadNumber(s, 17, 2, t.second))
        return false;
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) && t.hour <= 23 &&
           t.minute <= 59 && t.second <= 59;
}

bool ParseRate(const std::string& s, double& rate) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), rate);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(rate) && rate > 0;
}

void StartClock(const DosDateTime& t, double rate) {
    clockState.ready = true;
    clockState.test = true;
    clockState.startSecond = SecondsOf(t);
    clockState.startMono = MonotonicSeconds();
    clockState.rate = rate;
}

void EnsureClock() {
    if (clockState.ready) return;
    std::string ignored;
    if (!DosClockSetup(ignored)) clockState.ready = true;  // the host clock at rate 1
}

}  // namespace

bool DosClockSetup(std::string& error) {
    clockState = ClockState{};
    double rate = 1.0;
    // An empty setting counts as not set.
    const char* r = std::getenv("TAVERN_CLOCK_RATE");
    const char* c = std::getenv("TAVERN_CLOCK");
    if (r && *r) {
        if (!ParseRate(r, rate)) {
            error = std::string("TAVERN_CLOCK_RATE=") + r + " is not a positive number";
            return false;
        }
    }
    DosDateTime start{};
    if (c && *c) {
        if (!ParseClock(c, start)) {
            error = std::string("TAVERN_CLOCK=") + c + " is not a date and time YYYY-MM-DD hh:mm:ss";
            return false;
        }
        StartClock(start, rate);
    } else if (rate != 1.0) {
        // A faster clock without a start moment starts from the host's time.
        DosDateTime now = HostNow();
        now.hundredths = 0;
        StartClock(now, rate);
    } else {
        clockState.ready = true;
    }
    return true;
}

void DosSetTestClock(const DosDateTime& t, double rate) { StartClock(t, rate > 0 ? rate : 1.0); }

DosDateTime DosNow() {
    EnsureClock();
    if (!clockState.test) return HostNow();
    double elapsed = (MonotonicSeconds() - clockState.startMono) * clockState.rate;
    auto whole = static_cast<std::int64_t>(std::floor(elapsed));
    int hundredths = static_cast<int>((elapsed - double(whole)) * 100);
    return FromSeconds(clockState.startSecond + whole, std::min(hundredths, 99));
}

// The hundredths are cut, not rounded, so the answer is never short.
int DosMsToNextMinute() {
    DosDateTime t = DosNow();
    return (59 - t.second) * 1000 + (100 - t.hundredths) * 10;
}

double DosClockRate() {
    EnsureClock();
    return clockState.rate;
}

double DosHostMs(double clockMs) { return clockMs / DosClockRate(); }

void DosSetBeforeWaitHook(void (*hook)()) { beforeWait = hook; }

void DosDelay(int ms) {
    if (beforeWait) beforeWait();
    if (ms <= 0) return;
    double hostMs = DosHostMs(ms);
    timespec req;
    req.tv_sec = static_cast<time_t>(hostMs / 1000);
    req.tv_nsec = static_cast<long>((hostMs - double(req.tv_sec) * 1000) * 1e6);
    if (req.tv_nsec >= 1000000000L) req.tv_nsec = 999999999L;
    timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}
