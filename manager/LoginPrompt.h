#pragma once
// The windows' password source for a device session: while the device denies access, "Password Required"
// asks the user (a fresh dialog each time), with "Not a valid password." after a typed password was denied.
// The busy pointer a window shows while the device is asked gives way to the normal one while the user is.

#include "PasswordSource.h"
#include "Toolkit.h"

#include <functional>
#include <optional>

class QWidget;

class LoginPrompt final : public PasswordSource {
public:
    LoginPrompt(ui::Toolkit &toolkit, QWidget *parent);
    ~LoginPrompt() override;

    // While it lives, the busy pointer shows, except while the dialog asks.
    class BusyWhileSending {
    public:
        explicit BusyWhileSending(LoginPrompt &prompt);
        ~BusyWhileSending();
        BusyWhileSending(const BusyWhileSending &) = delete;
        BusyWhileSending &operator=(const BusyWhileSending &) = delete;

    private:
        LoginPrompt &m_prompt;
    };

    // The first denial of the empty password asks at once; a denied typed one is said to be wrong first.
    std::optional<QString> passwordAfterDenial(int denials) override;
    // A typed password this refuses (with its reason) is not handed on: the user is told why and asked again.
    void setWhyNotUsable(std::function<QString(const QString &password)> whyNotUsable)
    {
        m_whyNotUsable = std::move(whyNotUsable);
    }

private:
    ui::Toolkit &m_toolkit;
    QWidget *m_parent;
    bool m_busyWhileSending = false;
    std::optional<ui::BusyPointer> m_busy;
    std::function<QString(const QString &password)> m_whyNotUsable;
};
