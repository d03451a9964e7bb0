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
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("code");  // empty: the plan is allowed
    QTest::addColumn<QString>("words"); // part of the refusal, naming the rule and the values
    for (const AddressRuleCase &c : addressRuleCases())
        QTest::newRow(c.name) << c.ip << c.netmask << c.gateway << c.code << c.words;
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
