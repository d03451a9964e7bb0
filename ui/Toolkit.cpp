/*
 * Holds what toolkits share: a busy pointer bound to a scope, and a guard that turns a
 * std::exception into a message box.
 */
#include "Toolkit.h"

#include <QCoreApplication>

#include <new>
#include <system_error>

namespace ui {

BusyPointer::BusyPointer(Toolkit &toolkit) : m_toolkit(toolkit)
{
    m_toolkit.pushBusyPointer();
}

BusyPointer::~BusyPointer()
{
    m_toolkit.popBusyPointer();
}

Toolkit::~Toolkit() = default;

void Toolkit::warn(const QString &text, const QString &title)
{
    message({text, title, Icon::Warning, Buttons::Ok});
}

QString Toolkit::errorDescription(const std::exception &error)
{
    return QString::fromLocal8Bit(error.what());
}

int Toolkit::errorNumber(const std::exception &error)
{
    if (const auto *system = dynamic_cast<const std::system_error *>(&error))
        return system->code().value();
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return 7; // out of memory
    return 5;     // invalid procedure call or argument: the generic number for an unexpected failure
}

void Toolkit::runGuarded(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const std::exception &error) {
        // The number becomes the title, "7" for a std::bad_alloc. The operation's locals are
        // already destroyed here, so a BusyPointer it held is released before the box opens.
        // Exceptions not derived from std::exception pass through.
        message({errorDescription(error), QString::number(errorNumber(error)), Icon::None, Buttons::Ok});
    }
}

} // namespace ui
