#include "frmZanvo_Settings.h"

#include "AddressRules.h"
#include "DeviceSession.h"
#include "Grid.h"
#include "LoginPrompt.h"
#include "SettingsGrids.h"
#include "SettingsLayout.h"
#include "Toolkit.h"
#include "WaitGuard.h"
#include "frmZanvo_Login.h"
#include "frmZanvo_Settings_Password.h"

#include <QPlainTextEdit>

namespace {

// The component's error text, with the reason it adds when it refused to send a text (the character that a
// device cannot take), so that a refused value is named in the warning and not only counted as failed.
QString errorWithReason(const ucVaro &varo)
{
    const QString detail = varo.ErrorDetail();
    return detail.isEmpty() ? varo.ErrorMessage() : varo.ErrorMessage() + QStringLiteral(" (") + detail + u')';
}

// A caption without the blanks that indent it in the grid.
QString plainCaption(const SettingInfo &setting)
{
    return setting.Caption.trimmed();
}

} // namespace

// --- The device session --------------------------------------------------------------------------

// The window's sequences go through the device session with the window's own rhythm: the login and the
// writes are sent once, a setting is asked for up to ReadAttempts times, and a close ends the reading after
// its current command.
DeviceSession &frmZanvo_Settings::session()
{
    if (!m_session || m_session->ip() != m_ip) {
        SessionOptions options;
        options.tries = {.login = 1, .read = ReadAttempts, .write = 1, .query = 1};
        options.stopRequested = [this] { return m_guard->stopRequested(); };
        options.logoutWhenDestroyed = false; // finish() logs out on every way out
        m_session = std::make_unique<DeviceSession>(*m_varo, m_ip, m_prompt, options);
    }
    return *m_session;
}

// --- Login and reading -----------------------------------------------------------------------------

bool frmZanvo_Settings::LoadSettings()
{
    const auto reading = m_guard->hold(ui::WaitGuard::OnClose::Stop);
    if (!Login()) {
        m_loginFailed = true;
        return false;
    }
    readAllSettings();
    return true;
}

// Asks for the password while the device denies access; a window that is closing asks nothing and says nothing.
bool frmZanvo_Settings::Login()
{
    DeviceSession::LoginResult result;
    {
        const LoginPrompt::BusyWhileSending busy(m_prompt);
        result = session().logIn();
    }
    if (result == DeviceSession::LoginResult::Failed)
        m_toolkit.warn(m_varo->ErrorMessage());
    return result == DeviceSession::LoginResult::LoggedIn;
}

// Every grid has all its rows before the first read, so that a reading that ends early leaves grids that
// the copies and the update can use as they are.
void frmZanvo_Settings::readAllSettings()
{
    SSTab1->LayOutRows(m_catalogue, rowHeight());
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            if (m_guard->stopRequested())
                return;
            readRow(s, r);
        }
    }
    // Values that a device sending more than it was asked for has put in doubt are read again, checked.
    for (const QString &code : session().readsInDoubt()) {
        if (m_guard->stopRequested())
            return;
        if (const std::optional<SettingsLayout::SectionRow> row = rowOf(code))
            readRow(row->section, row->row);
    }
    SSTab1->FillAllGrid();
    txtDescription[0]->setPlainText(QStringLiteral("Retrieve DS Settings Process Done!"));
}

// A value that is no choice of its list is reported and shown as the device sent it; the reading goes on.
void frmZanvo_Settings::readRow(int section, int row)
{
    SettingInfo &setting = m_catalogue.section(section)[std::size_t(row)];
    SettingReading reading;
    {
        const ui::BusyPointer busy(m_toolkit);
        reading = ReadSetting(setting.Code);
    }
    const EntryTextResult shown = ValueToEntryText(setting, reading);
    const QString text = shown.ok() ? shown.text : reading.text;
    setting.Value = text;
    setting.ReadFailed = reading.failed;
    SSTab1->showValue({section, row}, text);
    txtDescription[0]->setPlainText(QStringLiteral("Retrieving Settings:") + plainCaption(setting) +
                                    QStringLiteral(" ..."));
    if (!shown.ok())
        m_toolkit.message({shown.error, QString::number(SubscriptOutOfRange), ui::Icon::None, ui::Buttons::Ok});
}

SettingReading frmZanvo_Settings::ReadSetting(const QString &code)
{
    if (const std::optional<QString> value = session().read(code))
        return {*value, false};
    const qint32 error = m_varo->ErrCode();
    if (error != ucVaro::ErrTimeout)
        return {QStringLiteral("< ") + m_varo->ErrorMessage() + QStringLiteral(" >"), true};
    return {QStringLiteral("Error Code: ") + QString::number(error), true};
}

// --- Writing ---------------------------------------------------------------------------------------

void frmZanvo_Settings::ShowDescription(const QString &text)
{
    SSTab1->ShowDescription(text);
}

void frmZanvo_Settings::UpdateSettings()
{
    const auto updating = m_guard->hold(ui::WaitGuard::OnClose::Wait);
    QList<std::pair<QString, QString>> failures; // code, line of the warning
    {
        const ui::BusyPointer busy(m_toolkit);
        for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
            for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
                const SettingInfo &setting = m_catalogue.section(s)[std::size_t(r)];
                const std::optional<QString> value = ValueToWrite(setting, grd[s]->text(r, SettingsGrids::ValueColumn));
                if (!value)
                    continue;
                m_settingsModified = true;
                writeSetting(setting, *value, failures);
            }
        }
        // An answer that a device sending more than it was asked for has put in doubt is no answer: the same
        // value is written again, now checked answer by answer.
        for (const auto &[code, value] : session().writesInDoubt()) {
            if (const std::optional<SettingsLayout::SectionRow> row = rowOf(code))
                writeSetting(m_catalogue.section(row->section)[std::size_t(row->row)], value, failures);
        }
        if (m_settingsModified) {
            session().reboot();
            ShowDescription(QStringLiteral("Rebooting Device..."));
        }
    }
    if (!failures.isEmpty()) {
        QStringList lines;
        for (const auto &[code, line] : failures)
            lines.append(line);
        m_toolkit.warn(QStringLiteral("These settings could not be written; the device was rebooted with its "
                                      "other settings:\n") +
                       lines.join(u'\n'));
    }
}

void frmZanvo_Settings::writeSetting(const SettingInfo &setting, const QString &value,
                                     QList<std::pair<QString, QString>> &failures)
{
    failures.removeIf([&setting](const std::pair<QString, QString> &f) { return f.first == setting.Code; });
    ShowDescription(QStringLiteral("Updating ") + setting.Caption + QStringLiteral("..."));
    if (session().write(setting.Code, value)) {
        ShowDescription(setting.Caption + QStringLiteral(" Updated."));
    } else {
        ShowDescription(setting.Caption + QStringLiteral(" Updated Failed. ") + errorWithReason(*m_varo));
        failures.append({setting.Code, plainCaption(setting) + QStringLiteral(": ") + errorWithReason(*m_varo)});
    }
}

// Where a setting stands in the section grids.
std::optional<SettingsLayout::SectionRow> frmZanvo_Settings::rowOf(const QString &code)
{
    for (int s = 0; s < SettingsLayout::SectionCount; ++s) {
        for (int r = 0; r < SettingsLayout::SectionRowCount(s); ++r) {
            if (m_catalogue.section(s)[std::size_t(r)].Code == code)
                return SettingsLayout::SectionRow{s, r};
        }
    }
    return std::nullopt;
}

void frmZanvo_Settings::ChangePassword()
{
    const auto changing = m_guard->hold(ui::WaitGuard::OnClose::Wait);
    const std::optional<QString> password = frmZanvo_Settings_Password::Ask(m_toolkit, this);
    if (!password)
        return;
    if (const QString why = frmZanvo_Login::whyNotSendable(*password); !why.isEmpty()) {
        m_toolkit.warn(why); // never the component's reason, which would quote the character
        return;
    }
    {
        const ui::BusyPointer busy(m_toolkit);
        m_varo->S_Password(m_ip, *password);
    }
    if (m_varo->ErrCode() != ucVaro::ErrSuccess)
        m_toolkit.warn(m_varo->ErrorMessage());
    else
        m_settingsModified = true;
}

// The address settings as the update would leave them must keep the device reachable, and a new IP-address
// must be free unless the user says to write it anyway. Nothing is written otherwise, and the window stays
// open with the user's values, so that one of them can be put right.
bool frmZanvo_Settings::addressesMayBeWritten()
{
    QStringList inForce;
    bool changing = false;
    QString ipNow;
    for (const QString &code : AddressRules::codes()) {
        const std::optional<SettingsLayout::SectionRow> row = rowOf(code);
        if (!row)
            return true;
        const SettingInfo &setting = m_catalogue.section(row->section)[std::size_t(row->row)];
        const QString shown = grd[row->section]->text(row->row, SettingsGrids::ValueColumn);
        const std::optional<QString> value = ValueToWrite(setting, shown);
        changing = changing || value.has_value();
        inForce.append(value.value_or(EntryTextToValue(setting, shown)));
        if (code == QStringLiteral("IP"))
            ipNow = EntryTextToValue(setting, setting.Value);
    }
    if (!changing)
        return true;
    const AddressPlan plan{inForce[0], inForce[1], inForce[2]};
    if (const std::optional<AddressProblem> problem = AddressRules::problemWith(plan)) {
        m_toolkit.warn(QStringLiteral("Nothing was written: ") + problem->text +
                       QStringLiteral(".\nCorrect the value and press OK again, or press Cancel."));
        return false;
    }
    if (plan.ip == ipNow)
        return true;
    std::optional<QString> other;
    {
        const auto asking = m_guard->hold(ui::WaitGuard::OnClose::Wait);
        const ui::BusyPointer busy(m_toolkit);
        ShowDescription(QStringLiteral("Asking whether another device answers at ") + plan.ip + QStringLiteral("..."));
        other = session().whoAnswersAt(plan.ip, 1);
        ShowDescription(QString());
    }
    if (!other)
        return true;
    return m_toolkit.message({QStringLiteral("Another device already answers at ") + plan.ip + QStringLiteral(": ") +
                                  *other + QStringLiteral(".\nWrite this IP-address anyway?"),
                              QString(), ui::Icon::Warning, ui::Buttons::YesNo}) == ui::Answer::Yes;
}

void frmZanvo_Settings::updateAndClose()
{
    HideEntries();
    m_state = State::Closing;
    // An edit made on the All tab reaches the section grids, which the update reads.
    if (SSTab1->currentIndex() == SettingsLayout::AllGridIndex)
        SSTab1->CopyAllToSections();
    bool mayWrite = false;
    m_toolkit.runGuarded([this, &mayWrite] { mayWrite = addressesMayBeWritten(); });
    if (!mayWrite) {
        m_state = State::Ready;
        return;
    }
    m_toolkit.runGuarded([this] { UpdateSettings(); });
    finish(QDialog::Accepted);
}
