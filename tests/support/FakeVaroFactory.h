#pragma once
// Makes ucVaro instances on a fake socket and a virtual clock for window tests, and keeps a pointer to
// the fakes of the last instance made so that the test can script replies and read what was sent.

#include "FakeDatagramSocket.h"
#include "FakeTickClock.h"
#include "ucVaro.h"

#include <memory>

class FakeVaroFactory {
public:
    VaroFactory factory()
    {
        return [this] {
            auto socket = std::make_unique<FakeDatagramSocket>();
            auto clock = std::make_unique<FakeTickClock>();
            this->socket = socket.get();
            this->clock = clock.get();
            if (prepare)
                prepare(*this->socket, *this->clock);
            ++made;
            return std::make_unique<ucVaro>(std::move(socket), std::move(clock));
        };
    }

    // Runs on the fakes of every new instance before the window uses it.
    std::function<void(FakeDatagramSocket &, FakeTickClock &)> prepare;

    FakeDatagramSocket *socket = nullptr;
    FakeTickClock *clock = nullptr;
    int made = 0;
};
