// The three side dialogs of the settings window: new password, notification bitmask and character code.
// Each is shown through the scripted toolkit, which hands the real dialog to the test.

#include "CharacterChart.h"
#include "CodePage850.h"
#include "ScriptedToolkit.h"
#include "SpinButton.h"
#include "frmZanvo_Settings_ASCII_Code.h"
#include "frmZanvo_Settings_NotificationBitmask.h"
#include "frmZanvo_Settings_Password.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

namespace {

template <typename Dialog> Dialog &as(QDialog &dialog)
{
    auto *d = qobject_cast<Dialog *>(&dialog);
    Q_ASSERT(d);
    return *d;
}

void typePasswords(frmZanvo_Settings_Password &d, const QString &first, const QString &second)
{
    d.txtPassword[0]->setText(first);
    d.txtPassword[1]->setText(second);
}

QStringList messageTexts(const ui::ScriptedToolkit &toolkit)
{
    QStringList texts;
    for (const ui::MessageRequest &m : toolkit.messages)
        texts << m.text;
    return texts;
}

const QString Mismatch = QStringLiteral("Verify the new password by retyping it in the verify box and clocking OK.");
const QString Disabled = QStringLiteral("Password for selected device will be disabled.");

} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    // New password
    void passwordDialogTexts();
    void passwordMismatchKeepsDialogOpen_data();
    void passwordMismatchKeepsDialogOpen();
    void passwordConfirmed_data();
    void passwordConfirmed();
    void passwordBoxesMaskAndLimit();
    void passwordKeys_data();
    void passwordKeys();
    void passwordEachShowingIsFresh();

    // Notification bitmask
    void bitmaskDialogTexts();
    void bitmaskTicksAndGivesBack_data();
    void bitmaskTicksAndGivesBack();
    void bitmaskSettingNeverUnticks();
    void bitmaskCancelAndCloseKeepTheValue_data();
    void bitmaskCancelAndCloseKeepTheValue();
    void bitmaskEdit_data();
    void bitmaskEdit();

    // Character code
    void characterDialogTexts();
    void characterCodeOnOk_data();
    void characterCodeOnOk();
    void characterCodeBeyond16BitsStaysOpen();
    void characterSpinSteps_data();
    void characterSpinSteps();
    void characterEnterAndEscapePressNothing();
    void characterEdit_data();
    void characterEdit();
    void chartShowsEveryCodeWithItsCharacter_data();
    void chartShowsEveryCodeWithItsCharacter();
    void chartMatchesTheSystemsCodePage();
};

// --- New password --------------------------------------------------------------------------------------

void TestSettingsDialogs::passwordDialogTexts()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_Password d(toolkit);
    QCOMPARE(d.windowTitle(), QStringLiteral("Password"));
    QCOMPARE(d.Label3->text(),
             QStringLiteral("Enter new login password for selected Device Server. (1 ~ 6 characters)"));
    QCOMPARE(d.Label1->text(), QStringLiteral("Password:"));
    QCOMPARE(d.Label2->text(), QStringLiteral("Verify:"));
    QCOMPARE(d.cmdCtrl[0]->text(), QStringLiteral("OK"));
    QCOMPARE(d.cmdCtrl[1]->text(), QStringLiteral("Cancel"));
    QVERIFY(!d.IsOK());
    QCOMPARE(d.Password(), QString());
}

void TestSettingsDialogs::passwordMismatchKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("different") << "abc"
                               << "abd";
    QTest::newRow("case only") << "Secret"
                               << "secret";
    QTest::newRow("second empty") << "abc"
                                  << "";
}

void TestSettingsDialogs::passwordMismatchKeepsDialogOpen()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_Password d(toolkit);
    d.show();
    typePasswords(d, first, second);
    d.cmdCtrl[0]->click();

    QCOMPARE(messageTexts(toolkit), QStringList{Mismatch});
    QCOMPARE(toolkit.messages.first().icon, ui::Icon::Information);
    QVERIFY(d.isVisible());
    QVERIFY(!d.IsOK());
    QCOMPARE(d.txtPassword[0]->text(), first);
    QCOMPARE(d.txtPassword[1]->text(), second);
}

void TestSettingsDialogs::passwordConfirmed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("password") << "abc123" << QStringList{};
    QTest::newRow("empty switches it off") << "" << QStringList{Disabled};
}

void TestSettingsDialogs::passwordConfirmed()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, messages);

    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_Password d(toolkit);
    d.show();
    typePasswords(d, typed, typed);
    d.cmdCtrl[0]->click();

    QCOMPARE(messageTexts(toolkit), messages);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(d.IsOK());
    QCOMPARE(d.Password(), typed);
}

void TestSettingsDialogs::passwordBoxesMaskAndLimit()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_Password d(toolkit);
    d.show();
    for (QLineEdit *box : d.txtPassword) {
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("1234567"));
        QCOMPARE(box->text(), QStringLiteral("123456"));
        QCOMPARE(box->displayText(), QStringLiteral("******"));
    }
}

void TestSettingsDialogs::passwordKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("isOK");
    QTest::newRow("Enter is OK") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape is Cancel") << int(Qt::Key_Escape) << false;
}

void TestSettingsDialogs::passwordKeys()
{
    QFETCH(int, key);
    QFETCH(bool, isOK);

    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_Password d(toolkit);
    d.show();
    typePasswords(d, QStringLiteral("pw"), QStringLiteral("pw"));
    QTest::keyClick(d.txtPassword[1], Qt::Key(key));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.IsOK(), isOK);
}

void TestSettingsDialogs::passwordEachShowingIsFresh()
{
    ui::ScriptedToolkit toolkit;
    toolkit.modalHandlers << [](QDialog &dialog) {
        auto &d = as<frmZanvo_Settings_Password>(dialog);
        typePasswords(d, QStringLiteral("first"), QStringLiteral("first"));
        d.cmdCtrl[0]->click();
    };
    QCOMPARE(frmZanvo_Settings_Password::Ask(toolkit), QStringLiteral("first"));

    // The next showing is closed by its close box: nothing of the first showing comes back.
    toolkit.modalHandlers << [](QDialog &dialog) {
        auto &d = as<frmZanvo_Settings_Password>(dialog);
        QVERIFY(!d.IsOK());
        QCOMPARE(d.Password(), QString());
        QCOMPARE(d.txtPassword[0]->text(), QString());
        typePasswords(d, QStringLiteral("second"), QStringLiteral("second"));
        d.close();
    };
    QCOMPARE(frmZanvo_Settings_Password::Ask(toolkit), std::nullopt);

    toolkit.modalHandlers << [](QDialog &dialog) { as<frmZanvo_Settings_Password>(dialog).cmdCtrl[1]->click(); };
    QCOMPARE(frmZanvo_Settings_Password::Ask(toolkit), std::nullopt);
    QCOMPARE(toolkit.modalDialogs, QStringList(3, QStringLiteral("frmZanvo_Settings_Password")));
}

// --- Notification bitmask ------------------------------------------------------------------------------

void TestSettingsDialogs::bitmaskDialogTexts()
{
    frmZanvo_Settings_NotificationBitmask d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Edit Notification Bitmask"));
    QCOMPARE(d.chkNotificationBitmask[0]->text(), QStringLiteral("Transmit changes on DSR line"));
    QCOMPARE(d.chkNotificationBitmask[1]->text(), QStringLiteral("Transmit changes on CTS line"));
    QCOMPARE(d.cmdCtrl[0]->text(), QStringLiteral("OK"));
    QCOMPARE(d.cmdCtrl[1]->text(), QStringLiteral("Cancel"));
    QVERIFY(!d.IsOK());
    QVERIFY(!d.chkNotificationBitmask[0]->isChecked());
    QVERIFY(!d.chkNotificationBitmask[1]->isChecked());
}

void TestSettingsDialogs::bitmaskTicksAndGivesBack_data()
{
    QTest::addColumn<qint16>("given");
    QTest::addColumn<bool>("dsr");
    QTest::addColumn<bool>("cts");
    QTest::addColumn<qint16>("onOk");
    QTest::newRow("20 both") << qint16(20) << true << true << qint16(20);
    QTest::newRow("4 DSR") << qint16(4) << true << false << qint16(4);
    QTest::newRow("16 CTS") << qint16(16) << false << true << qint16(16);
    QTest::newRow("1 none, dropped") << qint16(1) << false << false << qint16(0);
    QTest::newRow("0 none") << qint16(0) << false << false << qint16(0);
    QTest::newRow("-1 every bit") << qint16(-1) << true << true << qint16(20);
    QTest::newRow("31 others dropped") << qint16(31) << true << true << qint16(20);
}

void TestSettingsDialogs::bitmaskTicksAndGivesBack()
{
    QFETCH(qint16, given);
    QFETCH(bool, dsr);
    QFETCH(bool, cts);
    QFETCH(qint16, onOk);

    frmZanvo_Settings_NotificationBitmask d;
    d.show();
    d.setNotificationBitmask(given);
    QCOMPARE(d.NotificationBitmask(), given);
    QCOMPARE(d.chkNotificationBitmask[0]->isChecked(), dsr);
    QCOMPARE(d.chkNotificationBitmask[1]->isChecked(), cts);
    d.cmdCtrl[0]->click();
    QVERIFY(!d.isVisible());
    QVERIFY(d.IsOK());
    QCOMPARE(d.NotificationBitmask(), onOk);
}

void TestSettingsDialogs::bitmaskSettingNeverUnticks()
{
    frmZanvo_Settings_NotificationBitmask d;
    d.setNotificationBitmask(20);
    d.setNotificationBitmask(0);
    QVERIFY(d.chkNotificationBitmask[0]->isChecked());
    QVERIFY(d.chkNotificationBitmask[1]->isChecked());
    d.chkNotificationBitmask[1]->click();
    d.cmdCtrl[0]->click();
    QCOMPARE(d.NotificationBitmask(), qint16(4));
}

void TestSettingsDialogs::bitmaskCancelAndCloseKeepTheValue_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestSettingsDialogs::bitmaskCancelAndCloseKeepTheValue()
{
    QFETCH(QString, how);

    frmZanvo_Settings_NotificationBitmask d;
    d.show();
    d.setNotificationBitmask(21);
    d.chkNotificationBitmask[0]->click();
    if (how == QStringLiteral("cancel"))
        d.cmdCtrl[1]->click();
    else if (how == QStringLiteral("escape"))
        QTest::keyClick(d.chkNotificationBitmask[1], Qt::Key_Escape);
    else
        d.close();
    QVERIFY(!d.isVisible());
    QVERIFY(!d.IsOK());
    QCOMPARE(d.NotificationBitmask(), qint16(21));
}

void TestSettingsDialogs::bitmaskEdit_data()
{
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("result"); // empty: none

    QTest::newRow("20, OK with DSR only") << "20" << true << "4";
    QTest::newRow("leading number") << " 2 0x" << true << "4";
    QTest::newRow("largest 16-bit") << "32767" << true << "4";
    QTest::newRow("one beyond, not wrapped") << "32768" << false << "";
    QTest::newRow("far beyond") << "99999999999" << false << "";
    QTest::newRow("below") << "-32769" << false << "";
}

void TestSettingsDialogs::bitmaskEdit()
{
    QFETCH(QString, cellText);
    QFETCH(bool, shown);
    QFETCH(QString, result);

    ui::ScriptedToolkit toolkit;
    toolkit.modalHandlers << [](QDialog &dialog) {
        auto &d = as<frmZanvo_Settings_NotificationBitmask>(dialog);
        d.chkNotificationBitmask[0]->setChecked(true);
        d.chkNotificationBitmask[1]->setChecked(false);
        d.cmdCtrl[0]->click();
    };
    const std::optional<qint16> edited = frmZanvo_Settings_NotificationBitmask::Edit(toolkit, cellText);

    QCOMPARE(toolkit.modalDialogs.size(), shown ? 1 : 0);
    QCOMPARE(edited ? QString::number(*edited) : QString(), result);
    if (!shown) {
        QCOMPARE(toolkit.messages.size(), 1);
        QVERIFY2(toolkit.messages.first().text.contains(QStringLiteral("out of range")),
                 qPrintable(toolkit.messages.first().text));
    }
}

// --- Character code ------------------------------------------------------------------------------------

void TestSettingsDialogs::characterDialogTexts()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_ASCII_Code d(toolkit);
    QCOMPARE(d.windowTitle(), QStringLiteral("Select Character"));
    QCOMPARE(d.Label1->text(), QStringLiteral("ASCII Code:"));
    QCOMPARE(d.txtASCII_Code->text(), QStringLiteral("0"));
    QCOMPARE(d.txtASCII_Code->maxLength(), 3);
    QVERIFY(d.txtASCII_Code->alignment() & Qt::AlignRight);
    QCOMPARE(d.cmdCtrl[0]->text(), QStringLiteral("OK"));
    QCOMPARE(d.cmdCtrl[1]->text(), QStringLiteral("Cancel"));
    QCOMPARE(d.UpDown1->box(), d.txtASCII_Code);
    QCOMPARE(d.UpDown1->minimum(), 0);
    QCOMPARE(d.UpDown1->maximum(), 255);
    QCOMPARE(d.UpDown1->step(), 1);
    QVERIFY(!d.IsOK());
}

void TestSettingsDialogs::characterCodeOnOk_data()
{
    QTest::addColumn<qint16>("given");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed"); // empty: nothing typed
    QTest::addColumn<qint16>("code");

    QTest::newRow("13 kept") << qint16(13) << "13"
                             << "" << qint16(13);
    QTest::newRow("abc is 0") << qint16(13) << "13"
                              << "abc" << qint16(0);
    QTest::newRow("999 not range-checked") << qint16(0) << "0"
                                           << "999" << qint16(999);
    QTest::newRow("half to even") << qint16(0) << "0"
                                  << "2.5" << qint16(2);
    QTest::newRow("hexadecimal") << qint16(0) << "0"
                                 << "&HF" << qint16(15);
    QTest::newRow("negative") << qint16(0) << "0"
                              << "-5" << qint16(-5);
    QTest::newRow("longer value shown whole") << qint16(-1000) << "-1000"
                                              << "" << qint16(-1000);
}

void TestSettingsDialogs::characterCodeOnOk()
{
    QFETCH(qint16, given);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(qint16, code);

    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_ASCII_Code d(toolkit);
    d.show();
    d.setASCII_Code(given);
    QCOMPARE(d.txtASCII_Code->text(), shown);
    if (!typed.isEmpty()) {
        d.txtASCII_Code->selectAll();
        QTest::keyClicks(d.txtASCII_Code, typed);
        QCOMPARE(d.txtASCII_Code->text(), typed);
    }
    d.cmdCtrl[0]->click();
    QVERIFY(toolkit.messages.isEmpty());
    QVERIFY(!d.isVisible());
    QVERIFY(d.IsOK());
    QCOMPARE(d.ASCII_Code(), code);
}

void TestSettingsDialogs::characterCodeBeyond16BitsStaysOpen()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_ASCII_Code d(toolkit);
    d.show();
    d.setASCII_Code(13);
    d.txtASCII_Code->setText(QStringLiteral("9E9"));
    d.cmdCtrl[0]->click();
    QCOMPARE(toolkit.messages.size(), 1);
    QVERIFY(toolkit.messages.first().text.contains(QStringLiteral("out of range")));
    QVERIFY(d.isVisible());
    QVERIFY(!d.IsOK());
    QCOMPARE(d.ASCII_Code(), qint16(13));
}

void TestSettingsDialogs::characterSpinSteps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys"); // u up, d down, U Up key, D Down key
    QTest::addColumn<QString>("end");

    QTest::newRow("up") << "13"
                        << "u"
                        << "14";
    QTest::newRow("down") << "13"
                          << "d"
                          << "12";
    QTest::newRow("stops at 255") << "254"
                                  << "uuu"
                                  << "255";
    QTest::newRow("stops at 0") << "1"
                                << "ddd"
                                << "0";
    QTest::newRow("from no number") << "abc"
                                    << "u"
                                    << "1";
    QTest::newRow("from beyond the top") << "999"
                                         << "d"
                                         << "254";
    QTest::newRow("keys of the box") << "10"
                                     << "UUD"
                                     << "11";
}

void TestSettingsDialogs::characterSpinSteps()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, end);

    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_ASCII_Code d(toolkit);
    d.show();
    d.txtASCII_Code->setText(start);
    for (QChar key : keys) {
        if (key == u'u')
            d.UpDown1->stepUp();
        else if (key == u'd')
            d.UpDown1->stepDown();
        else
            QTest::keyClick(d.txtASCII_Code, key == u'U' ? Qt::Key_Up : Qt::Key_Down);
    }
    QCOMPARE(d.txtASCII_Code->text(), end);
}

void TestSettingsDialogs::characterEnterAndEscapePressNothing()
{
    ui::ScriptedToolkit toolkit;
    frmZanvo_Settings_ASCII_Code d(toolkit);
    d.show();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(d.txtASCII_Code, key);
        QVERIFY(d.isVisible());
    }
    QVERIFY(!d.IsOK());
    d.close(); // the close box is Cancel
    QVERIFY(!d.isVisible());
    QVERIFY(!d.IsOK());
}

void TestSettingsDialogs::characterEdit_data()
{
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<QString>("result"); // empty: none
    QTest::addColumn<int>("messages");

    QTest::newRow("13, 10 entered") << "13" << true << "10" << 0;
    QTest::newRow("Cancel") << "13" << false << "" << 0;
    QTest::newRow("beyond 16 bits") << "70000" << true << "" << 1;
}

void TestSettingsDialogs::characterEdit()
{
    QFETCH(QString, cellText);
    QFETCH(bool, pressOk);
    QFETCH(QString, result);
    QFETCH(int, messages);

    ui::ScriptedToolkit toolkit;
    QString shownInBox;
    toolkit.modalHandlers << [&](QDialog &dialog) {
        auto &d = as<frmZanvo_Settings_ASCII_Code>(dialog);
        shownInBox = d.txtASCII_Code->text();
        d.txtASCII_Code->setText(QStringLiteral("10"));
        d.cmdCtrl[pressOk ? 0 : 1]->click();
    };
    const std::optional<qint16> edited = frmZanvo_Settings_ASCII_Code::Edit(toolkit, cellText);

    QCOMPARE(edited ? QString::number(*edited) : QString(), result);
    QCOMPARE(toolkit.messages.size(), messages);
    if (messages == 0)
        QCOMPARE(shownInBox, cellText);
}

void TestSettingsDialogs::chartShowsEveryCodeWithItsCharacter_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("entry");

    QTest::newRow("0 blank") << 0 << 0 << "  0  ";
    QTest::newRow("1 face") << 0 << 1 << QStringLiteral("  1 \u263A");
    QTest::newRow("31") << 0 << 31 << QStringLiteral(" 31 \u25BC");
    QTest::newRow("32 blank") << 1 << 0 << " 32  ";
    QTest::newRow("65 A") << 2 << 1 << " 65 A";
    QTest::newRow("127 house") << 3 << 31 << QStringLiteral("127 \u2302");
    QTest::newRow("128 C cedilla") << 4 << 0 << QStringLiteral("128 \u00C7");
    QTest::newRow("155 o slash") << 4 << 27 << QStringLiteral("155 \u00F8");
    QTest::newRow("158 times") << 4 << 30 << QStringLiteral("158 \u00D7");
    QTest::newRow("213 dotless i") << 6 << 21 << QStringLiteral("213 \u0131");
    QTest::newRow("238 macron") << 7 << 14 << QStringLiteral("238 \u00AF");
    QTest::newRow("254 square") << 7 << 30 << QStringLiteral("254 \u25A0");
}

void TestSettingsDialogs::chartShowsEveryCodeWithItsCharacter()
{
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, entry);

    QCOMPARE(CharacterChart::entryText(CharacterChart::codeAt(column, row)), entry);
}

void TestSettingsDialogs::chartMatchesTheSystemsCodePage()
{
    // The chart carries its own table; where the system knows code page 850 too, the two must agree.
    QStringDecoder decoder("IBM850");
    if (!decoder.isValid())
        QSKIP("this Qt build has no decoder for code page 850");
    QByteArray high;
    for (int code = 128; code < 256; ++code)
        high.append(char(code));
    const QString expected = decoder.decode(high);
    QCOMPARE(expected.size(), 128);
    for (int code = 128; code < 256; ++code)
        QCOMPARE(CodePage850::character(quint8(code)), expected.at(code - 128));
    for (int code = 32; code < 127; ++code)
        QCOMPARE(CodePage850::character(quint8(code)), QChar(code));
}

QTEST_MAIN(TestSettingsDialogs)
#include "tst_settings_dialogs.moc"
