#pragma once
// Ctrl-C during a command that writes to devices (set, restore, batch) asks the two-stage stop
// (TwoStageStop): the first press starts no new device and lets those in progress finish their sequence; the
// second stops each after its current command (then it is logged out). The signal handler only counts the
// presses; a watcher thread polls the count to say on standard error what happens now, and the command
// polls it between devices and between commands. While an Interruption lives, Ctrl-C does not end varo.

#include "Console.h"
#include "TwoStageStop.h"

#include <functional>
#include <thread>

class Interruption {
public:
    explicit Interruption(Console &console);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    // The process's stop, pressed by Ctrl-C.
    static TwoStageStop &stop();
    // The number of Ctrl-C presses so far.
    static int presses() { return stop().presses(); }
    // Whether any Ctrl-C came: then no new device is started.
    static bool interrupted() { return stop().interrupted(); }
    // Whether Ctrl-C came twice: then every device stops after its current command.
    static bool stopNow() { return stop().stopNow(); }
    // The test a device session asks after each command (SessionOptions::stopRequested).
    static std::function<bool()> stopRequest() { return stop().stopRequest(); }

private:
    void announceNewPresses();

    Console &m_console;
    int m_announced = 0;
    std::jthread m_watcher;
};
