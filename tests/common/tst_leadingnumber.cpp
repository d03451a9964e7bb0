#include "LeadingNumber.h"

#include <QTest>

#include <limits>

class TestLeadingNumber : public QObject {
    Q_OBJECT
private slots:
    void readsLeadingNumber_data();
    void readsLeadingNumber();
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void readsInt16_data();
    void readsInt16();
};

void TestLeadingNumber::readsLeadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("plain") << "42" << 42.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("trailing text") << "12abc" << 12.0;
    QTest::newRow("negative") << "-17" << -17.0;
    QTest::newRow("plus sign") << "+5" << 5.0;
    QTest::newRow("decimal part") << "3.75" << 3.75;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("second point ends it") << "1.2.3" << 1.2;
    QTest::newRow("exponent") << "1.5E3" << 1500.0;
    QTest::newRow("lower-case exponent") << "2e2" << 200.0;
    QTest::newRow("D exponent") << "1D2" << 100.0;
    QTest::newRow("negative exponent") << "25e-1" << 2.5;
    QTest::newRow("exponent without digits") << "7e" << 7.0;
    QTest::newRow("blanks inside") << " 1 2 3 " << 123.0;
    QTest::newRow("tabs and line feeds") << "\t4\n5" << 45.0;
    QTest::newRow("carriage return ends it") << "4\r5" << 4.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("hex") << "&H10" << 16.0;
    QTest::newRow("hex lower case") << "&hff" << 255.0;
    QTest::newRow("hex stops at non-digit") << "&H1G" << 1.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O78" << 7.0;
    QTest::newRow("ampersand alone") << "&" << 0.0;
    QTest::newRow("unknown prefix") << "&X12" << 0.0;
    QTest::newRow("blanks in hex") << "& H 1 0" << 16.0;
    // Numbers a double cannot hold: too large is infinite (never 0), too small is 0.
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("exponent beyond a double") << "1e400" << infinity;
    QTest::newRow("negative beyond a double") << "-1e400" << -infinity;
    QTest::newRow("400 digits") << QString(400, u'9') << infinity;
    QTest::newRow("400 digits after zeros") << QStringLiteral("000") + QString(400, u'1') << infinity;
    QTest::newRow("exponent too long to hold") << "1e99999999999999999999999" << infinity;
    QTest::newRow("small beyond a double") << "1e-400" << 0.0;
    QTest::newRow("400 zeros after the point") << QStringLiteral("0.") + QString(400, u'0') + u'1' << 0.0;
    QTest::newRow("small mantissa, exponent beyond") << "0.001e400" << infinity;
    QTest::newRow("large mantissa, exponent below") << QString(20, u'9') + QStringLiteral("e-400") << 0.0;
    // Exponents at the ends of 64 bits: the digits before them must not carry the sum past either end.
    const QString digits44(44, u'9');
    QTest::newRow("44 digits, D exponent at the top of 64 bits")
        << digits44 + QStringLiteral("D9223372036854775807") << infinity;
    QTest::newRow("negative, 44 digits, exponent at the top")
        << QStringLiteral("-") + digits44 + QStringLiteral("e9223372036854775807") << -infinity;
    QTest::newRow("fraction, D exponent at the bottom of 64 bits") << "0.1D-9223372036854775808" << 0.0;
    QTest::newRow("one past the top of 64 bits") << digits44 + QStringLiteral("d9223372036854775808") << infinity;
    QTest::newRow("zero, exponent at the top") << "0.000D9223372036854775807" << 0.0;
    // More digits than a million cannot outweigh an exponent too long to hold.
    QTest::newRow("a million digits, exponent too long to hold below")
        << QString(1000001, u'1') + QStringLiteral("e-99999999999999999999") << 0.0;
}

void TestLeadingNumber::readsLeadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(varo::readLeadingNumber(text), expected);
}

void TestLeadingNumber::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("-3.5") << -3.5 << -4.0;
    QTest::newRow("2.4") << 2.4 << 2.0;
    QTest::newRow("2.6") << 2.6 << 3.0;
    QTest::newRow("200.5") << 200.5 << 200.0;
    QTest::newRow("201.5") << 201.5 << 202.0;
}

void TestLeadingNumber::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(varo::roundHalfEven(value), expected);
}

void TestLeadingNumber::readsInt16_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<int>("expected");
    QTest::newRow("text") << "abc" << true << 0;
    QTest::newRow("2.5") << "2.5" << true << 2;
    QTest::newRow("3.5") << "3.5" << true << 4;
    QTest::newRow("hex") << "&H10" << true << 16;
    QTest::newRow("largest") << "32767" << true << 32767;
    QTest::newRow("smallest") << "-32768" << true << -32768;
    QTest::newRow("above") << "32768" << false << 0;
    QTest::newRow("below") << "-32769" << false << 0;
    QTest::newRow("rounds into range") << "32767.4" << true << 32767;
    QTest::newRow("rounds out of range") << "32767.6" << false << 0;
    QTest::newRow("huge exponent") << "1e300" << false << 0;
    QTest::newRow("40 digits") << QString(40, u'9') << false << 0;
    QTest::newRow("400 digits") << QString(400, u'9') << false << 0;
    QTest::newRow("exponent beyond a double") << "1e400" << false << 0;
    QTest::newRow("negative beyond a double") << "-1e400" << false << 0;
    QTest::newRow("400 hexadecimal digits") << QStringLiteral("&H") + QString(400, u'F') << false << 0;
    QTest::newRow("small beyond a double") << "1e-400" << true << 0;
    QTest::newRow("44 digits, D exponent at the top of 64 bits")
        << QString(44, u'9') + QStringLiteral("D9223372036854775807") << false << 0;
}

void TestLeadingNumber::readsInt16()
{
    QFETCH(QString, text);
    QFETCH(bool, inRange);
    QFETCH(int, expected);
    const std::optional<qint16> value = varo::readLeadingInt16(text);
    QCOMPARE(value.has_value(), inRange);
    if (inRange)
        QCOMPARE(int(*value), expected);
}

QTEST_GUILESS_MAIN(TestLeadingNumber)
#include "tst_leadingnumber.moc"
