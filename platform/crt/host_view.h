// The sysop's view of the PC screen in a real terminal, through curses.
// It remembers what the terminal shows and draws only the cells that
// changed; every cell goes out as its glyph, so no byte of the model can
// act on the terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ScreenModel;
struct screen;

class HostView {
public:
    HostView() = default;
    HostView(const HostView&) = delete;
    HostView& operator=(const HostView&) = delete;
    ~HostView();

    // Takes over the terminal on out / in (both on one terminal device).
    bool Start(std::FILE* out, std::FILE* in, std::string& error);
    bool Active() const { return screen_ != nullptr; }
    // The model differs from what the terminal shows.
    bool Changed(const ScreenModel& model) const;
    void Draw(const ScreenModel& model, std::int64_t nowMs);
    // Gives the terminal back as it was; later lines go to Out().
    void End();
    std::FILE* Out() const { return out_; }

private:
    enum class Colours { Mono, Eight, Sixteen };
    struct Shown {
        std::vector<std::uint8_t> cells;  // (char, attr) pairs as drawn, 80 a row
        int rows = 0;
        bool blanked = false, blink = false;
        bool cursorVisible = false;
        int cursorX = -1, cursorY = -1;
        int sounds = 0;
    };

    void SetUpColours();
    bool Resized();
    void DrawCell(int y, int x, unsigned char ch, std::uint8_t attr, bool blink);
    void PlaceCursor(const ScreenModel& model, bool blanked);
    void Sound(const ScreenModel& model, std::int64_t nowMs);

    screen* screen_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    Colours colours_ = Colours::Mono;
    Shown shown_;
    bool full_ = true;  // the next draw repaints every cell
    int cursorState_ = -1;
    std::int64_t lastBellMs_ = -1000000;
};
