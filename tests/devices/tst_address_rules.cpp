// Which address settings would cut a device off the network: the same table holds for the settings window
// and for varo, which both ask these rules before they write.
#include "AddressRuleCases.h"
#include "AddressRules.h"

#include <QTest>

class tst_AddressRules : public QObject {
    Q_OBJECT

private slots:
    void problemWith_data();
    void problemWith();
};

void tst_AddressRules::problemWith_data()
{
    addAddressRuleRows(false);
}

void tst_AddressRules::problemWith()
{
    QFETCH(QString, ip);
    QFETCH(QString, netmask);
    QFETCH(QString, gateway);
    QFETCH(QString, code);
    QFETCH(QString, words);

    const std::optional<AddressProblem> problem = AddressRules::problemWith({ip, netmask, gateway});
    if (code.isEmpty()) {
        QVERIFY2(!problem, qPrintable(problem ? problem->text : QString()));
        return;
    }
    QVERIFY(problem);
    QCOMPARE(problem->code, code);
    QVERIFY2(problem->text.contains(words), qPrintable(problem->text));
}

QTEST_GUILESS_MAIN(tst_AddressRules)
#include "tst_address_rules.moc"
