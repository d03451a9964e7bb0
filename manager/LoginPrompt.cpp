/*
 * Shows the busy pointer for the life of a BusyWhileSending scope and drops it while the password
 * dialog is open.
 */
#include "LoginPrompt.h"

#include "Toolkit.h"
#include "frmZanvo_Login.h"

LoginPrompt::LoginPrompt(ui::Toolkit &toolkit, QWidget *parent) : m_toolkit(toolkit), m_parent(parent) {}

LoginPrompt::~LoginPrompt() = default;

LoginPrompt::BusyWhileSending::BusyWhileSending(LoginPrompt &prompt) : m_prompt(prompt)
{
    m_prompt.m_busyWhileSending = true;
    m_prompt.m_busy.emplace(m_prompt.m_toolkit);
}

LoginPrompt::BusyWhileSending::~BusyWhileSending()
{
    m_prompt.m_busyWhileSending = false;
    m_prompt.m_busy.reset();
}

std::optional<QString> LoginPrompt::passwordAfterDenial(int denials)
{
    m_busy.reset();
    QString password;
    const bool typed = m_whyNotUsable ? frmZanvo_Login::Ask(m_toolkit, m_parent, denials > 1, password, m_whyNotUsable)
                                      : frmZanvo_Login::Ask(m_toolkit, m_parent, denials > 1, password);
    // The flag tells whether a sending scope still lives. After a cancelled dialog the pointer
    // stays normal, and the scope's later reset() finds nothing to clear.
    if (m_busyWhileSending && typed)
        m_busy.emplace(m_toolkit);
    return typed ? std::optional<QString>(password) : std::nullopt;
}
