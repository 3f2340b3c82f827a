/*
 * Checks how a line settings string is parsed into a LineSettings, and how a bad string is
 * refused. Both tests run a table through ParseLineSettings, which returns success or failure and
 * fills either the settings or an error text. The first compares the resulting fields, including
 * the defaults for words left out. The second checks that the error names the faulty word and that
 * the settings passed in keep their old type.
 */
#include <gtest/gtest.h>

#include "platform/line/line.h"

namespace {

TEST(LineSettings, GoodSettings) {
    struct Case {
        const char* text;
        const char* type;
        int port, socket;
        const char* bind;
        const char* server;
        const char* device;
        bool carrierOn, telnet, utf8;
        // For base, irq, port and socket, -1 means that the setting was not given. An irq of 0 is
        // therefore a real value and must not be taken for a missing one.
        int base, irq;
    };
    // The telnet default depends on the type: on for nullmodem, off for stdio and direct, and
    // telnet:0 or telnet:1 overrides it. A base may be written in hex or decimal, as 0x2E8 and
    // 1016 show.
    const Case cases[] = {
        {"nullmodem port:2323", "nullmodem", 2323, -1, "127.0.0.1", "", "", false, true, false, -1, -1},
        {"nullmodem port:23 bind:0.0.0.0 telnet:0", "nullmodem", 23, -1, "0.0.0.0", "", "", false, false, false, -1,
         -1},
        {"nullmodem socket:5", "nullmodem", -1, 5, "127.0.0.1", "", "", false, true, false, -1, -1},
        {"nullmodem server:bbs.example port:513 telnet:0", "nullmodem", 513, -1, "127.0.0.1", "bbs.example", "", false,
         false, false, -1, -1},
        {"stdio", "stdio", -1, -1, "127.0.0.1", "", "", false, false, false, -1, -1},
        {"  stdio   telnet:1  utf8:1 ", "stdio", -1, -1, "127.0.0.1", "", "", false, true, true, -1, -1},
        {"direct realport:/dev/ttyS0", "direct", -1, -1, "127.0.0.1", "", "/dev/ttyS0", false, false, false, -1, -1},
        {"direct realport:/dev/ttyUSB0 carrier:on base:0x2E8 irq:5", "direct", -1, -1, "127.0.0.1", "", "/dev/ttyUSB0",
         true, false, false, 0x2E8, 5},
        {"nullmodem port:2323 base:1016 irq:0", "nullmodem", 2323, -1, "127.0.0.1", "", "", false, true, false, 1016,
         0},
        {"nullmodem port:65535 utf8:1", "nullmodem", 65535, -1, "127.0.0.1", "", "", false, true, true, -1, -1},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that a field the text does not mention shows its default
        // and not the previous case's value.
        LineSettings s;
        std::string error;
        ASSERT_TRUE(ParseLineSettings(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.type, c.type) << c.text;
        EXPECT_EQ(s.listenPort, c.port) << c.text;
        EXPECT_EQ(s.socketFd, c.socket) << c.text;
        EXPECT_EQ(s.bindAddress, c.bind) << c.text;
        EXPECT_EQ(s.serverHost, c.server) << c.text;
        EXPECT_EQ(s.device, c.device) << c.text;
        EXPECT_EQ(s.carrierOn, c.carrierOn) << c.text;
        EXPECT_EQ(s.telnet, c.telnet) << c.text;
        EXPECT_EQ(s.utf8, c.utf8) << c.text;
        EXPECT_EQ(s.base, c.base) << c.text;
        EXPECT_EQ(s.irq, c.irq) << c.text;
    }
}

// Every refusal is one line that names the offending word.
TEST(LineSettings, BadSettingsNameTheWord) {
    struct Case {
        const char* text;
        const char* named;
    };
    // The port rows sit just outside the range: 0 and 65536 are refused, while 65535 passes in the
    // table of good settings. Other rows have words that are valid alone but not together, such as
    // a port with a socket, or a port for stdio.
    const Case cases[] = {
        {"", "''"},
        {"modem port:1", "modem"},
        {"nullmodem", "nullmodem"},
        {"nullmodem port:0", "port:0"},
        {"nullmodem port:65536", "port:65536"},
        {"nullmodem port:23x", "port:23x"},
        {"nullmodem port:-5", "port:-5"},
        {"nullmodem port:", "port:"},
        {"nullmodem port:23 colour:blue", "colour:blue"},
        {"nullmodem port:23 fast", "fast"},
        {"nullmodem port:23 socket:4", "port:23"},
        {"nullmodem socket:4 server:h", "server:h"},
        {"nullmodem socket:x", "socket:x"},
        {"nullmodem port:23 telnet:2", "telnet:2"},
        {"stdio utf8:yes", "utf8:yes"},
        {"stdio port:23", "port:23"},
        {"nullmodem port:23 irq:8", "irq:8"},
        {"nullmodem port:23 base:0x", "base:0x"},
        {"nullmodem port:23 base:0xZZ", "base:0xZZ"},
        {"direct", "direct"},
        {"direct realport:/dev/ttyS0 carrier:maybe", "carrier:maybe"},
        {"direct realport:/dev/ttyS0 bind:1.2.3.4", "bind:1.2.3.4"},
    };
    for (const Case& c : cases) {
        LineSettings s;
        // A marker that a default or a parsed value would not produce. If it survives, the refused
        // text has not overwritten the type, even where its first word was a valid one.
        s.type = "untouched";
        std::string error;
        EXPECT_FALSE(ParseLineSettings(c.text, s, error)) << c.text;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.text << " -> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.text;
        EXPECT_EQ(s.type, "untouched") << c.text;
    }
}

}  // namespace
