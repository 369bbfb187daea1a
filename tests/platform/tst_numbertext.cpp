/*
 * Checks three conversions: float to text, int to text, and text to int. For each, a data function
 * fills a table and the matching test compares one row at a time, exactly; very long inputs have a
 * test of their own. The number-to-text rows fix the precision and the plain notation without
 * exponents. The text-to-int rows fix the accepted syntax, the rounding and the range, with 0 as
 * the result for text that is refused as well as for a real zero.
 */
#include "platform/NumberText.h"

#include <cmath>
#include <limits>
#include <QtTest>

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void singleText_data();
    void singleText();
    void integerText_data();
    void integerText();
    void readInteger_data();
    void readInteger();
    void readIntegerHugeTexts();
};

void TestNumberText::singleText_data() {
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole twips") << 1200.0f << "1200";
    QTest::newRow("half point") << 10.5f << "10.5";
    QTest::newRow("13.5") << 13.5f << "13.5";
    QTest::newRow("zero") << 0.0f << "0";
    // The sign of a zero is dropped, while other negative values keep theirs.
    QTest::newRow("negative zero") << -0.0f << "0";
    QTest::newRow("negative") << -1234.0f << "-1234";
    QTest::newRow("negative fraction") << -0.25f << "-0.25";
    QTest::newRow("0.1 not its binary digits") << 0.1f << "0.1";
    // Precision is seven significant digits, not seven decimals: leading zeros do not count, as
    // the row 0.0001234567 shows.
    QTest::newRow("a third, seven digits") << (1.0f / 3.0f) << "0.3333333";
    QTest::newRow("two thirds rounds up") << (2.0f / 3.0f) << "0.6666667";
    // The eighth digit is rounded away and its place filled with a zero: 1234567|8 becomes
    // 1234568, then 12345680.
    QTest::newRow("eight digits rounded") << 12345678.0f << "12345680";
    QTest::newRow("large without exponent") << 1.0e10f << "10000000000";
    QTest::newRow("small without exponent") << 0.0001234567f << "0.0001234567";
    // The exact value begins 3.40282347, so seven digits give 3.402823. Rounding the shorter form
    // 3.4028235 a second time would give 3.402824 instead.
    QTest::newRow("float max") << std::numeric_limits<float>::max()
                               << "340282300000000000000000000000000000000";
    QTest::newRow("one") << 1.0f << "1";
    // This float is about 0.99999994; the eighth digit, 4, rounds down, so the text does not
    // become 1.
    QTest::newRow("just below one") << std::nextafter(1.0f, 0.0f) << "0.9999999";
    QTest::newRow("rounded, zeros after") << 99999992.0f << "99999990";
    // Values that are not finite have no digits to show and all become "0".
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << "0";
    QTest::newRow("minus infinity") << -std::numeric_limits<float>::infinity() << "0";
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << "0";
}

void TestNumberText::singleText() {
    QFETCH(float, value);
    QFETCH(QString, expected);
    // The :: is needed: inside the class the plain name finds the test slot, which takes no
    // argument.
    QCOMPARE(::singleText(value), expected);
}

void TestNumberText::integerText_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("positive") << 2 << "2";
    QTest::newRow("negative") << -15 << "-15";
    QTest::newRow("max") << std::numeric_limits<int>::max() << "2147483647";
    // The smallest int has no positive counterpart, so negating it as an int to get its digits
    // would overflow.
    QTest::newRow("min") << std::numeric_limits<int>::min() << "-2147483648";
}

void TestNumberText::integerText() {
    QFETCH(int, value);
    QFETCH(QString, expected);
    QCOMPARE(::integerText(value), expected);
}

void TestNumberText::readInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");

    QTest::newRow("plain") << "8000" << 8000;
    QTest::newRow("spaces and tabs around") << " \t 42 \t" << 42;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("minus sign") << "-7" << -7;
    QTest::newRow("leading zeros") << "007" << 7;

    // An exact half goes to the even neighbour, so 10.5 gives 10 but 11.5 gives 12.
    QTest::newRow("10.5 to even 10") << "10.5" << 10;
    QTest::newRow("11.5 to even 12") << "11.5" << 12;
    QTest::newRow("-2.5 to even -2") << "-2.5" << -2;
    QTest::newRow("-3.5 to even -4") << "-3.5" << -4;
    QTest::newRow("0.5 to even 0") << "0.5" << 0;
    QTest::newRow("1.5 to even 2") << "1.5" << 2;
    // The deciding 1 lies beyond the precision of a double, which would read this as exactly 10.5
    // and round to 10.
    QTest::newRow("just above a half") << "10.5000000000000000000001" << 11;
    QTest::newRow("just below a half") << "10.4999999999999999999999" << 10;
    QTest::newRow("fraction only") << ".75" << 1;
    QTest::newRow("point without fraction") << "12." << 12;
    QTest::newRow("small negative to 0") << "-0.3" << 0;
    QTest::newRow("far below a half") << "0.0000001" << 0;

    QTest::newRow("exponent") << "1E+07" << 10000000;
    QTest::newRow("exponent lower case") << "2.5e2" << 250;
    // The exponent is applied before rounding: 15e-1 is 1.5, which goes to the even 2.
    QTest::newRow("negative exponent") << "15e-1" << 2;
    QTest::newRow("exponent out of range") << "1e10" << 0;
    // The exponent itself does not fit a 32-bit int. It must not wrap into a small one, whether
    // the value is far too large, as here, or practically zero, as in the next row.
    QTest::newRow("huge exponent") << "1e999999999999999999" << 0;
    QTest::newRow("huge negative exponent") << "1e-999999999999999999" << 0;

    QTest::newRow("max") << "2147483647" << 2147483647;
    QTest::newRow("max plus one") << "2147483648" << 0;
    QTest::newRow("min") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("min minus one") << "-2147483649" << 0;
    QTest::newRow("max with fraction below a half") << "2147483647.4" << 2147483647;
    // The range is judged after rounding. This half goes to the even 2147483648, one past the
    // maximum, and gives 0 rather than a clamped value; -2147483648.5 goes to the even minimum and
    // is kept.
    QTest::newRow("max rounding over the range") << "2147483647.5" << 0;
    QTest::newRow("min rounding within the range")
        << "-2147483648.5" << std::numeric_limits<int>::min();
    QTest::newRow("ten digits") << "9999999999" << 0;

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blank") << "   " << 0;
    QTest::newRow("letters") << "abc" << 0;
    // The whole text must be a number; a valid start such as 12 is not used on its own.
    QTest::newRow("number then letters") << "12px" << 0;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("point alone") << "." << 0;
    QTest::newRow("two points") << "1.2.3" << 0;
    QTest::newRow("space inside") << "1 2" << 0;
    QTest::newRow("space after sign") << "- 2" << 0;
    QTest::newRow("comma") << "1,5" << 0;
    QTest::newRow("exponent without digits") << "1e" << 0;
    QTest::newRow("exponent alone") << "e5" << 0;
    // Unicode classes these characters as digits, but only the ASCII ones are read.
    QTest::newRow("full-width digits") << QString::fromUtf8("１２") << 0;
    QTest::newRow("infinity word") << "inf" << 0;
    QTest::newRow("hexadecimal") << "0x10" << 0;
}

void TestNumberText::readInteger() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(::readInteger(text), expected);
}

void TestNumberText::readIntegerHugeTexts() {
    const qsizetype megabyte = 1 << 20;
    // A value with this many digits must end as out of range, without wrapping round.
    QCOMPARE(::readInteger(QString(megabyte, u'9')), 0);
    // Leading zeros do not make a number large; a megabyte of them still reads exactly.
    QCOMPARE(::readInteger(QString(megabyte, u'0') + QStringLiteral("12.5")), 12);
    // A long fraction decides a half only by its last digit.
    QCOMPARE(::readInteger(QStringLiteral("2.5") + QString(megabyte, u'0')), 2);
    // The last 1 lifts the value above the half, so 2.5 followed by zeros gives 2 but this gives
    // 3. Cutting the fraction at a fixed length would lose it.
    QCOMPARE(::readInteger(QStringLiteral("2.5") + QString(megabyte, u'0') + u'1'), 3);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
